// The leveled log entry every part of the program uses, and the log's set-up at start.
#pragma once

#include "foundation/log_write.h"

class LauncherContext;

// Writes the message (line ends as CR LF) when `level` is at or below the log level; returns
// `level` when it is not written, else the writer's result. The format is a program literal.
template <typename... Args>
int Log(int level, const wchar_t* format, const Args&... args) {
  if (level > g_LogWrite.level) return level;
  return g_LogWrite.WriteFormat(format, args...);
}

// Creates the storage folders (a configuration folder that cannot be created ends the run
// with 2), points g_LogWrite at <configStorageFolder>/<LogFileName of the executable>, sets
// the "[<pid>::%timestamp%]" prefix and writes the start banner.
void InitLog(LauncherContext& context);
