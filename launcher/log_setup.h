// The leveled log entry every part of the program uses, and the log's set-up at start.
#pragma once

#include "foundation/log_write.h"

class LauncherContext;

// Writes the message when `level` is at or below the log level; returns `level` when it is
// not written, else the writer's result. The format is a program literal.
template <typename... Args>
int Log(int level, const wchar_t* format, const Args&... args) {
  if (level > g_LogWrite.level) return level;
  return g_LogWrite.WriteFormat(format, args...);
}

// Creates the configuration folder and points the global writer at the log file. Until the
// log file lands it does nothing.
void InitLog(LauncherContext& context);
