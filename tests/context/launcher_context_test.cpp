// The launcher context: initial state, storage folder choice, end of run, the stand-in for tests.
#include "context/launcher_context.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "tests/support/scoped_context.h"

namespace {

// The expected defaults include secureLaunchMode 1, which on its own does not make IsSecureLaunch
// true, as the next test's cases confirm.
TEST(LauncherContextTest, FreshContext) {
  LauncherContext context;
  EXPECT_EQ(context.secureLaunchMode, 1);
  EXPECT_EQ(context.action, ACTION_NONE);
  EXPECT_TRUE(context.httpsDefault);
  EXPECT_FALSE(context.verbose || context.debugVerbose || context.launchRequested ||
               context.commandLineMode || context.childLaunch || context.secureLaunchUrl ||
               context.httpInitialised);
  EXPECT_FALSE(context.IsSecureLaunch());
  EXPECT_STREQ(context.minimumServerVersion.GetText(), L"12.0.2");
  EXPECT_STREQ(context.legacyServerVersion.GetText(), L"12.0.3.6798");
  EXPECT_EQ(context.stderrFile, stderr);
}

// Each case gives the link flag, the mode and the expected secure result. GetStorageFolder must
// follow that result: installDir when the launch is secure, binaryStorageFolder otherwise.
TEST(LauncherContextTest, StorageFolderBySecureLaunch) {
  struct Case {
    bool linkSecure;
    int mode;
    bool secure;
  };
  // By these cases a secure link always makes the launch secure. Without one, only modes 2 and 3
  // do; modes 1 and 7 do not.
  const Case cases[] = {{false, 1, false}, {false, 2, true}, {false, 3, true}, {false, 7, false},
                        {true, 1, true},   {true, 2, true},  {true, 3, true},  {true, 7, true}};
  for (const Case& c : cases) {
    LauncherContext context;
    context.binaryStorageFolder = L"/home/u/.qorc-webcache/";
    context.installDir = L"/opt/Halcyra/QORRuntime/";
    context.secureLaunchUrl = c.linkSecure;
    context.secureLaunchMode = c.mode;
    EXPECT_EQ(context.IsSecureLaunch(), c.secure) << c.linkSecure << " " << c.mode;
    EXPECT_EQ(context.GetStorageFolder(),
              c.secure ? context.installDir : context.binaryStorageFolder)
        << c.linkSecure << " " << c.mode;
  }
}

TEST(LauncherContextTest, EndRunTwiceIsHarmless) {
  LauncherContext context;
  // curl's global state is really set up, so that EndRun has live state to tear down while
  // httpInitialised is true.
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  context.httpInitialised = true;
  context.consoleEchoOff = true;
  context.EndRun();
  EXPECT_FALSE(context.httpInitialised);
  EXPECT_FALSE(context.consoleEchoOff);
  // The second call comes after both flags are already cleared. It must do no harm and leave
  // httpInitialised false.
  context.EndRun();
  EXPECT_FALSE(context.httpInitialised);
}

TEST(LauncherContextTest, OneInstancePerProcess) {
  EXPECT_EQ(&GetLauncherContext(), &GetLauncherContext());
}

#if defined(QOR_TEST_HOOKS)
// Scoped contexts nest. While one lives, GetLauncherContext returns it. Leaving each scope brings
// back the previous context, ending with the process-wide one.
TEST(LauncherContextTest, ScopedContextStandsInOnlyForItsScope) {
  LauncherContext& processContext = GetLauncherContext();
  {
    qortest::ScopedLauncherContext outer;
    EXPECT_EQ(&GetLauncherContext(), &outer.Get());
    {
      qortest::ScopedLauncherContext inner;
      EXPECT_EQ(&GetLauncherContext(), &inner.Get());
    }
    EXPECT_EQ(&GetLauncherContext(), &outer.Get());
  }
  EXPECT_EQ(&GetLauncherContext(), &processContext);
}
#endif

}  // namespace
