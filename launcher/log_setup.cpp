// Log set-up at start. Until the log file lands there is nothing to set up.
#include "launcher/log_setup.h"

void InitLog(LauncherContext&) {}
