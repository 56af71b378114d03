// The program's start and end, shared by both editions' entries.
#pragma once

// Runs the launcher on a writable, NULL-terminated argument vector (edited in place); returns
// the process exit code.
int LauncherMain(int argc, wchar_t** argv);
