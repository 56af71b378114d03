// The real operations RequestLaunch reaches.
#include "context/launcher_context.h"
#include "context/program_end.h"
#include "platform/child_process.h"
#include "platform/console.h"
#include "session/auto_registration.h"
#include "session/chooser_lists.h"
#include "session/launch_request.h"

// Assigns all twelve members, so no std::function is left empty; the set is returned by value, so
// a caller can replace single members.
LaunchRequestOps DefaultLaunchRequestOps() {
  LaunchRequestOps ops;
  ops.writeStdout = platform::WriteStdout;
  ops.writeStderr = platform::WriteStderr;
  ops.exitWithCode = ExitWithCode;
  ops.openWebAddress = [](const CWString& url) { return platform::OpenWebAddress(url); };
  // The context arrives as the call's argument, so one set of ops serves whichever context
  // RequestLaunch passes; the lambda calls that context's InitFromUrl.
  ops.initFromUrl = [](LauncherContext& context, const CWString& link) {
    return context.InitFromUrl(link);
  };
  ops.showResumeList = ShowResumeList;
  ops.showJoinList = ShowJoinList;
  ops.showReuseList = ShowReuseList;
  ops.parseSessionRow = ParseSessionRow;
  ops.selectNode = SelectNode;
  ops.selectNodeGroup = SelectNodeGroup;
  ops.autoCreateUser = AutoCreateUser;
  return ops;
}
