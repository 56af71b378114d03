// The log's set-up at start.
#pragma once

class LauncherContext;

// Creates the storage folders (a configuration folder that cannot be created or that another
// user could change ends the run with 2), points g_LogWrite at <configStorageFolder>/<LogFileName
// of the executable>, sets the "[<pid>::%timestamp%]" prefix and writes the start banner.
void InitLog(LauncherContext& context);
