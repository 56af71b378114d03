// The log file writer and its one global instance. Each message opens the file (a FileWriter in
// append mode; a new file is 0600), appends UTF-16LE text and closes it; a line prefix, in which
// "%timestamp%" becomes the local time, goes before every line a message ends. The file is kept
// within a bound by moving it aside as the single previous log.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/format_args.h"
#include "foundation/wide_string.h"

namespace platform {
class FileWriter;
}

// The most a log file holds: a record that would take it past this is written to a new file,
// the full one taking the name of the previous log (PreviousLogPath, replacing the one before).
inline constexpr std::int64_t kLogMaxBytes = 10 * 1024 * 1024;

class LogWrite {
 public:
  // Level 5, unicode 1, no prefix and no path: until a path is set nothing is written, so that
  // no run writes beside the program, in a folder that belongs to the installation.
  LogWrite() = default;
  LogWrite(const LogWrite&) = default;
  LogWrite& operator=(const LogWrite&) = default;
  virtual ~LogWrite() = default;

  // Appends the text as UTF-16LE (at level 0 or without a path nothing; no file is created).
  // With a prefix, a text holding line feeds becomes one record per line ("<prefix> <line>\n",
  // one write each; an empty last line is skipped); a text without one is written bare. The
  // bytes of the last write call; 0 when nothing could be written (a failed write goes to
  // DebugOutput). Each record keeps the file within `maxBytes` (see kLogMaxBytes); a record
  // larger than the bound is cut to it. A name that holds anything but a regular file (a link,
  // a folder, a FIFO, a device), or a full file that cannot be moved aside, gives the log up for
  // the rest of the run: said once on standard error, nothing written to that name again.
  virtual int Write(const CWString& text);

  // Formats (outside text only as an argument), turns every line end into CR LF and writes
  // through Write; Write's result.
  template <typename... Args>
  int WriteFormat(const wchar_t* format, const Args&... args) {
    const std::array<foundation::FormatArg, sizeof...(Args)> list{
        foundation::MakeFormatArg(args)...};
    return WriteFormatV(format, list);
  }
  // WriteFormat with a ready argument list.
  int WriteFormatV(const wchar_t* format, std::span<const foundation::FormatArg> args);
  // Writes FormatLastErrorText of `code` (0: the thread's last error); nothing when the code
  // has no text. Write's result.
  int WriteLastError(int code);
  // Empties the file (creating it) and, with `unicode`, writes the byte-order mark FF FE;
  // nothing at level 0 or without a path.
  void Reset();
  // `prefix` with every "%timestamp%" replaced by one reading of GetTimestampText.
  void ExpandPrefix(CWString& out) const;

  int level = 5;  // 0 off, 1 normal, 5 default, 10 verbose
  CWString path;
  int unicode = 1;
  CWString prefix;
  std::int64_t maxBytes = kLogMaxBytes;  // 0: no bound

 private:
  // Makes room for `record` in `file` as Write describes; false when it must not be written.
  bool KeepWithinBound(platform::FileWriter& file, std::string& record) const;
};

// The name the full log takes when a new one is begun: `logPath` with ".1" appended.
CWString PreviousLogPath(const CWString& logPath);

// The program's log writer, built before main.
extern LogWrite g_LogWrite;

// True when a line of `level` would be written; lets a caller skip building costly arguments.
inline bool LogWanted(int level) { return level <= g_LogWrite.level; }

// The leveled log entry every part of the program uses: writes the message (line ends as
// CR LF) when `level` is at or below the log level; returns `level` when it is not written,
// else the writer's result. The format is a program literal.
template <typename... Args>
int Log(int level, const wchar_t* format, const Args&... args) {
  if (level > g_LogWrite.level) return level;
  return g_LogWrite.WriteFormat(format, args...);
}

// The local time in the asctime form ("Wed Jun  3 21:49:08 1993"), or "Today".
void GetTimeText(CWString& out);
// The local time as "%F_%T%z" ("1993-06-03_21:49:08+0200"), or "Today".
void GetTimestampText(CWString& out);
// "Last Error = 0x<CODE>, \"<text>\"\r\n" for `code` (0: the thread's last error); `out`
// unchanged when the code has no text.
void FormatLastErrorText(CWString& out, int code);
// The log file name for an executable's file name: lower-cased (ASCII), each ".exe", ".com"
// and ".dll" turned into ".log", or ".log" appended when there was none.
CWString LogFileName(std::wstring_view executableName);
