// Starting a program with an argument text and a working folder, and waiting for it: not at
// all (the client start), without limit (a launcher run in this one's place) or briefly.
#pragma once

#include "foundation/wide_string.h"

class LaunchAndWait {
 public:
  // Wait modes: 0 returns as soon as the child exists, -1 waits without limit, any other value
  // waits about five seconds (501 time-outs of 10 ms; the value is not a time).
  static constexpr int kNoWait = 0;
  static constexpr int kWaitWithoutLimit = -1;
  static constexpr int kBoundedWait = 60;

  LaunchAndWait() = default;
  virtual ~LaunchAndWait() = default;

  // Each copies the text; null clears.
  void SetApplication(const wchar_t* text);
  void SetArguments(const wchar_t* text);
  void SetWorkingDirectory(const wchar_t* text);
  // Wait mode -1 when `withoutLimit` is non-zero, else `value`.
  void SetWait(int withoutLimit, int value);

  // The Windows command line of the start: the application (quoted when it holds a blank or
  // quoteApplication is set), one blank, the arguments. Run does not use it: it hands the
  // application and the argument text to platform::StartProcess apart.
  CWString BuildCommandLine() const;

  // Starts the application (detached for wait mode 0) with the arguments, in the working folder
  // (filled with the current folder when empty). 0 right after the start for wait mode 0, else
  // the exit code, 259 when a bounded wait ended first; the start's or the wait's error code
  // when either failed (createResult tells which).
  int Run();
  int GetCreateResult() const { return createResult; }

  int quoteApplication = 0;
  CWString application;
  CWString arguments;
  CWString workingDirectory;
  int waitMode = kBoundedWait;
  int createResult = 0;
};
