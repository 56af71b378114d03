// The pre-scan of a command line before the self-update step: the arguments kept for a
// launcher that may run in this one's place, and the flags and action start-up needs.
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "launcher/command_line_options.h"
#include "launcher/self_update_step.h"
#include "link/platforms.h"

namespace {

// The action word as the pre-scan reads it; the full parse reads it again with its own rules.
int PreScanAction(const std::vector<std::string>& arguments) {
  const std::string word = GetOptionValue(arguments, "-action");
  const bool withUrl = HasOption(arguments, "-url");
  const struct {
    const char* word;
    int action;
  } table[] = {
      {"launch", ACTION_LAUNCH},
      {"resume", ACTION_RESUME},
      {"join", ACTION_JOIN},
      {"cleanup", ACTION_CLEANUP},
      {"verify", ACTION_VERIFY},
      {"selectnode", ACTION_SELECTNODE},
      {"selectnodegroup", ACTION_SELECTNODEGROUP},
      {"locallauncherversion", ACTION_LOCALLAUNCHERVERSION},
      {"serverlauncherversion", ACTION_SERVERLAUNCHERVERSION},
      {"launcherversion", withUrl ? ACTION_SERVERLAUNCHERVERSION : ACTION_LOCALLAUNCHERVERSION},
      {"cachedversion", withUrl ? ACTION_SERVERLAUNCHERVERSION : ACTION_LOCALLAUNCHERVERSION},
      {"getlauncherpath", ACTION_GETLAUNCHERPATH},
      {"serverlauncherdownloadurl", HasOption(arguments, "-get")
                                        ? ACTION_SERVERLAUNCHERDOWNLOAD
                                        : ACTION_SERVERLAUNCHERDOWNLOADURL},
      {"createshortcut", ACTION_CREATESHORTCUT},
      {"secureextract", ACTION_SECUREEXTRACT},
      {"seclaunch", ACTION_SECLAUNCH},
  };
  for (const auto& row : table) {
    if (word == row.word) return row.action;
  }
  return ACTION_NONE;
}

}  // namespace

int LauncherContext::PreScanCommandLine(int argc, wchar_t** argv) {
  InitPlatforms(*this);
  // The full parse makes a new handle; httpHandles keeps this one alive until the run ends.
  httpHandle = nullptr;
  // Each argument quoted as the twin hand-over quotes it, so that a cached launcher gets back
  // exactly these arguments and a value cannot add options of its own.
  urlExtraParams.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) urlExtraParams.push_back(L' ');
    urlExtraParams.append(QuoteArgument(argv[i] == nullptr ? L"" : argv[i]));
  }

  const std::vector<std::string> arguments = ArgsToUtf8(argc, argv);
  if (!HasOption(arguments, "-action")) return 0;
  if (HasOption(arguments, "-weblogin")) webLogin = true;
  if (!verbose) verbose = HasOption(arguments, "-v");
  if (!debugVerbose) {
    debugVerbose = HasOption(arguments, "-dv");
    if (debugVerbose) verbose = true;
  }
  preferWebClient = HasOption(arguments, "-web");
  scriptMode = HasOption(arguments, "-script");
  commandLineMode = true;
  kerberosAuth = HasOption(arguments, "-k");
  noInitialAuth = HasOption(arguments, "-na");
  autoRegister = HasOption(arguments, "-autoregister");
  action = PreScanAction(arguments);
  return 0;
}
