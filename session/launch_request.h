// The server half of a command-line launch, resume or join: the request, and what its reply
// leads to.
#pragma once

#include <cjson/cJSON.h>

#include <functional>
#include <string_view>

#include "context/selection_records.h"
#include "foundation/wide_string.h"

class LauncherContext;

// What RequestLaunch reaches outside the request itself; DefaultLaunchRequestOps binds the real
// ones, a test fakes them.
struct LaunchRequestOps {
  std::function<void(std::string_view utf8)> writeStdout;
  std::function<void(std::string_view utf8)> writeStderr;
  // Ends the process in the program; a fake may unwind instead.
  std::function<void(int code)> exitWithCode;
  std::function<int(const CWString& url)> openWebAddress;
  std::function<bool(LauncherContext&, const CWString& link)> initFromUrl;
  std::function<int(LauncherContext&)> showResumeList;
  std::function<int(LauncherContext&)> showJoinList;
  std::function<int(LauncherContext&, const cJSON* sessions)> showReuseList;
  std::function<int(const cJSON* item, int mode, SessionRow& row)> parseSessionRow;
  std::function<int(LauncherContext&, bool fromLaunch)> selectNode;
  std::function<int(LauncherContext&, bool fromLaunch)> selectNodeGroup;
  std::function<int(LauncherContext&)> autoCreateUser;
};

// The program's operations: console streams, ExitWithCode, OpenWebAddress, InitFromUrl, the
// lists of session/chooser_lists.h and AutoCreateUser.
LaunchRequestOps DefaultLaunchRequestOps();

// Asks the server and acts on its reply; 1 when the dispatcher is to run the action, 0 when
// the run ends with 87. The web client's road ends the process with OpenWebAddress's result.
int RequestLaunch(LauncherContext& context);
int RequestLaunch(LauncherContext& context, const LaunchRequestOps& ops);
