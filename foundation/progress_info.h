// The message sink of long file operations, and its implementation writing to a log file through
// a log writer of its own (level, file and prefix apart from the program's log).
#pragma once

#include <array>
#include <span>

#include "foundation/format_args.h"
#include "foundation/log_write.h"
#include "foundation/wide_string.h"

class ProgressInfo {
 public:
  ProgressInfo() = default;
  ProgressInfo(const ProgressInfo&) = default;
  ProgressInfo& operator=(const ProgressInfo&) = default;
  virtual ~ProgressInfo() = default;

  // Sets the file written to (an empty or null text clears it); 0.
  virtual int SetLogFile(const CWString& path) = 0;
  virtual int GetUnicode() = 0;
  virtual int GetLevel() = 0;
  // The level values: 0 off, 1 normal, 5 default, 10 verbose.
  virtual int LevelOff() = 0;
  virtual int LevelNormal() = 0;
  virtual int LevelDefault() = 0;
  virtual int LevelVerbose() = 0;
  // Each returns the previous value.
  virtual int SetUnicode(int unicode) = 0;
  virtual int SetLevel(int level) = 0;
  // The level values again; the argument is not used.
  virtual int LevelOffFor(int unused) = 0;
  virtual int LevelNormalFor(int unused) = 0;
  virtual int LevelDefaultFor(int unused) = 0;
  virtual int LevelVerboseFor(int unused) = 0;
  // The text as it is (null as empty): no prefix unless it holds a line feed.
  virtual int Write(const wchar_t* text) = 0;
  virtual int Write(const CWString& text) = 0;
  // The text (null as empty) and CR LF, line ends as CR LF.
  virtual int WriteLine(const wchar_t* text) = 0;
  virtual int WriteLine(const CWString& text) = 0;
  virtual int WriteNewLine() = 0;
  // Empties the file; 0.
  virtual int Reset() = 0;
  // The text of `code` (0: the thread's last error); the second form the thread's last error.
  virtual int WriteLastError(int code) = 0;
  virtual int WriteLastError() = 0;
  // The local time, without a line end.
  virtual int WriteTime() = 0;
  // Formats (outside text only as an argument; line ends as CR LF) and writes.
  template <typename... Args>
  int Printf(const wchar_t* format, const Args&... args) {
    const std::array<foundation::FormatArg, sizeof...(Args)> list{
        foundation::MakeFormatArg(args)...};
    return PrintfV(format, list);
  }
  // Printf with a ready argument list.
  virtual int PrintfV(const wchar_t* format, std::span<const foundation::FormatArg> args) = 0;
  virtual void GetTimeText(CWString& out) = 0;
  // The last-error line of `code`; -1 and 0 mean the thread's last error.
  virtual void GetErrorText(CWString& out, int code) = 0;
};

class LogWriteProgressInfo : public ProgressInfo {
 public:
  // A log writer with the LogWrite defaults (level 5, the default log path, no prefix).
  LogWriteProgressInfo() = default;
  LogWriteProgressInfo(const LogWriteProgressInfo&) = default;
  LogWriteProgressInfo& operator=(const LogWriteProgressInfo&) = default;
  ~LogWriteProgressInfo() override = default;

  int SetLogFile(const CWString& path) override;
  int GetUnicode() override { return log_.unicode; }
  int GetLevel() override { return log_.level; }
  int LevelOff() override { return 0; }
  int LevelNormal() override { return 1; }
  int LevelDefault() override { return 5; }
  int LevelVerbose() override { return 10; }
  int SetUnicode(int unicode) override;
  int SetLevel(int level) override;
  int LevelOffFor(int) override { return 0; }
  int LevelNormalFor(int) override { return 1; }
  int LevelDefaultFor(int) override { return 5; }
  int LevelVerboseFor(int) override { return 10; }
  int Write(const wchar_t* text) override;
  int Write(const CWString& text) override;
  int WriteLine(const wchar_t* text) override;
  int WriteLine(const CWString& text) override;
  int WriteNewLine() override;
  int Reset() override;
  int WriteLastError(int code) override;
  int WriteLastError() override;
  int WriteTime() override;
  int PrintfV(const wchar_t* format, std::span<const foundation::FormatArg> args) override;
  void GetTimeText(CWString& out) override;
  void GetErrorText(CWString& out, int code) override;
  // The line prefix ("%timestamp%" becomes the local time).
  virtual void SetPrefix(const CWString& prefix);

 private:
  LogWrite log_;
};
