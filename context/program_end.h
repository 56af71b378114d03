// The two ways every run ends: the log trailer and the immediate exit.
#pragma once

// Writes "Complete" and the 31-"=" separator to the log (only log level 0 suppresses them).
void LogTrailer();

// EndRun, LogTrailer, then flushes both console streams and ends the process with `code`.
[[noreturn]] void ExitWithCode(int code);
