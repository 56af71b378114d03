// The server half of a command-line launch, resume or join.
//
// Until the launch request lands this is a seam: it logs that it is not available, sends
// nothing and returns 0 (the run ends with 87).
#pragma once

class LauncherContext;

// Asks the server and reads its reply into the context; 1 when the dispatcher is to run the
// action, 0 when the run ends with 87. May end the process itself.
int RequestLaunch(LauncherContext& context);
