// The leveled log file writer and its one global instance.
//
// Until the log file lands the writer writes nothing and returns 0, as for a file it cannot
// open; its fields are already the ones start-up sets.
#pragma once

#include "foundation/wide_string.h"

class LogWrite {
 public:
  virtual ~LogWrite() = default;

  // Writes `text` as it is; the number of bytes written (0 when nothing was written).
  virtual int Write(const CWString& text);

  // Formats and writes with line ends turned into CR LF; the number of bytes written.
  template <typename... Args>
  int WriteFormat(const wchar_t* format, const Args&... args) {
    CWString text;
    text.Format(format, args...);
    return WriteFormatted(text);
  }

  int level = 5;  // 0 off, 1 normal, 5 default, 10 verbose
  CWString path;
  CWString prefix;

 protected:
  virtual int WriteFormatted(const CWString& text);
};

extern LogWrite g_LogWrite;
