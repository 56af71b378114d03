// The log-file progress sink: each call is one call of its own log writer.
#include "foundation/progress_info.h"

int LogWriteProgressInfo::SetLogFile(const CWString& path) {
  // Only records the path in the writer; the file itself is not touched here.
  log_.path = path;
  return 0;
}

int LogWriteProgressInfo::SetUnicode(int unicode) {
  const int previous = log_.unicode;
  log_.unicode = unicode;
  return previous;
}

int LogWriteProgressInfo::SetLevel(int level) {
  // Returns the old level so a caller can restore it: SetLevel(10) on a fresh writer returns 5,
  // and SetLevel(5) later puts it back.
  const int previous = log_.level;
  log_.level = level;
  return previous;
}

int LogWriteProgressInfo::Write(const wchar_t* text) { return log_.Write(CWString(text)); }

int LogWriteProgressInfo::Write(const CWString& text) { return log_.Write(text); }

int LogWriteProgressInfo::WriteLine(const wchar_t* text) { return WriteLine(CWString(text)); }

int LogWriteProgressInfo::WriteLine(const CWString& text) {
  // The text is passed as a %s argument rather than as the format, so a '%' inside it is never
  // read as a directive.
  return log_.WriteFormat(L"%s\r\n", text);
}

int LogWriteProgressInfo::WriteNewLine() { return log_.Write(L"\r\n"); }

int LogWriteProgressInfo::Reset() {
  log_.Reset();
  return 0;
}

int LogWriteProgressInfo::WriteLastError(int code) { return log_.WriteLastError(code); }

int LogWriteProgressInfo::WriteLastError() { return log_.WriteLastError(0); }

int LogWriteProgressInfo::WriteTime() {
  // The free ::GetTimeText fills this buffer; without the ::, the name would find this class's own
  // GetTimeText member instead.
  CWString time;
  ::GetTimeText(time);
  return log_.Write(time);
}

int LogWriteProgressInfo::PrintfV(const wchar_t* format,
                                  std::span<const foundation::FormatArg> args) {
  return log_.WriteFormatV(format, args);
}

void LogWriteProgressInfo::GetTimeText(CWString& out) { ::GetTimeText(out); }

void LogWriteProgressInfo::GetErrorText(CWString& out, int code) {
  // -1 is mapped to 0 so both values select the thread's last error.
  FormatLastErrorText(out, code == -1 ? 0 : code);
}

void LogWriteProgressInfo::SetPrefix(const CWString& prefix) { log_.prefix = prefix; }
