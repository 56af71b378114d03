// The pre-scan of a command line: the option look-ups, the flags and action it reads, and the
// rejoined arguments a cached launcher gets back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "launcher/command_line_options.h"
#include "launcher/self_update_step.h"
#include "link/http_start.h"
#include "platform/child_process.h"
#include "tests/support/argument_vector.h"
#include "tests/support/launcher_settings.h"

namespace {

using qortest::ArgumentVector;
using Words = std::vector<std::wstring>;

ArgumentVector Command(const Words& words) {
  Words all = {L"qorlauncher"};
  all.insert(all.end(), words.begin(), words.end());
  return ArgumentVector(all);
}

TEST(CommandLineOptionsTest, WholeArgumentsMatchedExactly) {
  ArgumentVector args = {L"prog", L"-profileid", L"-url", L"x", L"caf\u00e9", L"-last"};
  const std::vector<std::string> options = ArgsToUtf8(args.argc, args.Argv());
  EXPECT_EQ(options, (std::vector<std::string>{"-profileid", "-url", "x", "caf\xC3\xA9", "-last"}));
  EXPECT_TRUE(HasOption(options, "-url"));
  EXPECT_FALSE(HasOption(options, "-ur"));
  EXPECT_FALSE(HasOption(options, "-URL"));
  EXPECT_EQ(GetOptionValue(options, "-profileid"), "-url");
  EXPECT_EQ(GetOptionValue(options, "-url"), "x");
  EXPECT_EQ(GetOptionValue(options, "-last"), "");
  EXPECT_EQ(GetOptionValue(options, "-missing"), "");

  ArgumentVector programOnly = {L"prog"};
  EXPECT_TRUE(ArgsToUtf8(programOnly.argc, programOnly.Argv()).empty());
}

#if defined(QOR_TEST_HOOKS)
class PreScanTest : public testing::Test {
 protected:
  qortest::LauncherSettings hives;
};

TEST_F(PreScanTest, ActionWordAndRejoinedText) {
  const struct {
    Words args;
    int action;
    const wchar_t* rejoined;
  } cases[] = {
      {{L"-action", L"launch", L"-url", L"https://h", L"-profileid", L"p"},
       ACTION_LAUNCH,
       L"-action launch -url https://h -profileid p"},
      {{L"-action", L"launch", L"-commandmacro", L"a b", L"-x", L"tab\there"},
       ACTION_LAUNCH,
       L"-action launch -commandmacro \"a b\" -x \"tab\there\""},
      {{L"-action", L"seclaunch"}, ACTION_SECLAUNCH, L"-action seclaunch"},
      {{L"-action", L"Launch"}, ACTION_NONE, L"-action Launch"},
      {{L"-url", L"x", L"-action"}, ACTION_NONE, L"-url x -action"},
      {{L"-action", L"cachedversion"}, ACTION_LOCALLAUNCHERVERSION, L"-action cachedversion"},
      {{L"-action", L"cachedversion", L"-url"}, ACTION_SERVERLAUNCHERVERSION, nullptr},
      {{L"-action", L"launcherversion", L"-url", L"h"}, ACTION_SERVERLAUNCHERVERSION, nullptr},
      {{L"-action", L"serverlauncherdownloadurl"}, ACTION_SERVERLAUNCHERDOWNLOADURL, nullptr},
      {{L"-action", L"serverlauncherdownloadurl", L"-get"}, ACTION_SERVERLAUNCHERDOWNLOAD, nullptr},
      {{L"-action", L"selectnode"}, ACTION_SELECTNODE, nullptr},
      {{L"-action", L"selectnodegroup"}, ACTION_SELECTNODEGROUP, nullptr},
      {{L"-action", L"resume"}, ACTION_RESUME, nullptr},
      {{L"-action", L"join"}, ACTION_JOIN, nullptr},
      {{L"-action", L"cleanup"}, ACTION_CLEANUP, nullptr},
      {{L"-action", L"verify"}, ACTION_VERIFY, nullptr},
      {{L"-action", L"locallauncherversion"}, ACTION_LOCALLAUNCHERVERSION, nullptr},
      {{L"-action", L"serverlauncherversion"}, ACTION_SERVERLAUNCHERVERSION, nullptr},
      {{L"-action", L"getlauncherpath"}, ACTION_GETLAUNCHERPATH, nullptr},
      {{L"-action", L"createshortcut"}, ACTION_CREATESHORTCUT, nullptr},
      {{L"-action", L"secureextract"}, ACTION_SECUREEXTRACT, nullptr},
      {{L"-action", L""}, ACTION_NONE, L"-action \"\""},
  };
  for (const auto& c : cases) {
    ArgumentVector args = Command(c.args);
    LauncherContext context;
    context.action = ACTION_CLEANUP;
    context.urlExtraParams = L"stale";
    EXPECT_EQ(context.PreScanCommandLine(args.argc, args.Argv()), 0);
    const std::wstring shown = c.args.empty() ? L"" : c.args.front() + L" " + c.args[1];
    EXPECT_EQ(context.action, c.action) << shown;
    EXPECT_TRUE(context.commandLineMode) << shown;
    if (c.rejoined != nullptr) {
      EXPECT_EQ(context.urlExtraParams, c.rejoined) << shown;
    }
  }
}

TEST_F(PreScanTest, WithoutActionOnlyTheTextAndTheHandleChange) {
  LauncherContext context;
  ASSERT_TRUE(InitHttp(context, context.httpInitialised));
  context.action = ACTION_CLEANUP;
  context.preferWebClient = true;
  context.kerberosAuth = true;
  ArgumentVector args = Command({L"-url", L"https://h", L"-k", L"-v", L"-weblogin"});
  context.PreScanCommandLine(args.argc, args.Argv());
  EXPECT_EQ(context.httpHandle, nullptr);
  EXPECT_EQ(context.httpHandles.size(), 1u) << "the dropped handle lives as long as the context";
  EXPECT_EQ(context.urlExtraParams, L"-url https://h -k -v -weblogin");
  EXPECT_EQ(context.action, ACTION_CLEANUP);
  EXPECT_FALSE(context.commandLineMode);
  EXPECT_FALSE(context.verbose);
  EXPECT_FALSE(context.webLogin);
  EXPECT_TRUE(context.preferWebClient);
  EXPECT_TRUE(context.kerberosAuth);
  context.EndRun();
}

TEST_F(PreScanTest, Flags) {
  struct Flags {
    bool webLogin = false, verbose = false, debugVerbose = false, web = false, script = false,
         kerberos = false, noAuth = false, autoRegister = false;
  };
  const struct {
    Words extra;
    Flags before;
    Flags after;
  } cases[] = {
      // Five flags follow their options, also back to false.
      {{L"-web", L"-script", L"-k", L"-na", L"-autoregister", L"-weblogin"},
       {},
       {true, false, false, true, true, true, true, true}},
      {{}, {true, false, false, true, true, true, true, true}, {true, false, false}},
      // verbose and debugVerbose are only ever raised; -dv raises both.
      {{}, {false, true, true}, {false, true, true}},
      {{L"-dv"}, {}, {false, true, true}},
      {{L"-v"}, {}, {false, true, false}},
  };
  for (const auto& c : cases) {
    Words words = {L"-action", L"launch"};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    ArgumentVector args = Command(words);
    LauncherContext context;
    context.webLogin = c.before.webLogin;
    context.verbose = c.before.verbose;
    context.debugVerbose = c.before.debugVerbose;
    context.preferWebClient = c.before.web;
    context.scriptMode = c.before.script;
    context.kerberosAuth = c.before.kerberos;
    context.noInitialAuth = c.before.noAuth;
    context.autoRegister = c.before.autoRegister;
    context.PreScanCommandLine(args.argc, args.Argv());
    const Flags& a = c.after;
    const std::wstring shown = context.urlExtraParams;
    EXPECT_EQ(context.webLogin, a.webLogin) << shown;
    EXPECT_EQ(context.verbose, a.verbose) << shown;
    EXPECT_EQ(context.debugVerbose, a.debugVerbose) << shown;
    EXPECT_EQ(context.preferWebClient, a.web) << shown;
    EXPECT_EQ(context.scriptMode, a.script) << shown;
    EXPECT_EQ(context.kerberosAuth, a.kerberos) << shown;
    EXPECT_EQ(context.noInitialAuth, a.noAuth) << shown;
    EXPECT_EQ(context.autoRegister, a.autoRegister) << shown;
  }
}

// A cached launcher and the twin get the same text, and it splits back into the arguments.
TEST_F(PreScanTest, RejoinedTextGivesTheArgumentsBack) {
  const Words words = {L"-action",       L"launch",        L"two words", L"tab\there",
                       L"quote\"inside", L"ends\\",        L"\\\"",      L"",
                       L"caf\u00e9",     L"a\\\\b\\\\\"c", L"-profileid"};
  ArgumentVector args = Command(words);
  LauncherContext context;
  context.PreScanCommandLine(args.argc, args.Argv());
  EXPECT_EQ(platform::SplitArgumentText(context.urlExtraParams), words);
  EXPECT_EQ(L"--" + context.urlExtraParams, BuildTwinCommandLine(args.argc, args.Argv()));
}
#endif

}  // namespace
