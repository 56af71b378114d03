// The log writer: UTF-16LE records appended with one write each.
#include "foundation/log_write.h"

#include <cstdint>
#include <ctime>
#include <cwchar>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/control_escaping.h"
#include "platform/console.h"
#include "platform/debug_output.h"
#include "platform/file_writer.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace {

// Each UTF-16 unit is written low byte first. No byte-order mark is added here; Reset writes it.
std::string Utf16LeBytes(std::wstring_view text) {
  const std::u16string units = platform::EncodeUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Cuts UTF-16LE `record` to at most `limit` bytes (2 or more) ending in a line feed, never
// between the two halves of a surrogate pair.
void CutRecord(std::string& record, std::int64_t limit) {
  // Keeps `limit` minus 2 bytes, rounded down to an even count, leaving room for the two-byte line
  // feed. Limit 11 keeps 8, and 8 + 2 = 10 fits.
  std::size_t keep = static_cast<std::size_t>(limit - 2) & ~std::size_t{1};
  if (keep >= 2) {
    const unsigned last = static_cast<unsigned char>(record[keep - 2]) |
                          static_cast<unsigned>(static_cast<unsigned char>(record[keep - 1])) << 8;
    // A high surrogate as the last kept unit would lose its pair, so it is dropped too.
    if (last >= 0xD800 && last <= 0xDBFF) keep -= 2;
  }
  record.resize(keep);
  // '\n' followed by a zero byte is the UTF-16LE line feed.
  record.append("\n\0", 2);
}

void RemoveLineEnds(CWString& text) {
  text.Replace(L"\n", L"");
  text.Replace(L"\r", L"");
}

// The log names given up in this run: each is reported once and then left alone.
class GivenUpLogs {
 public:
  bool Contains(const std::wstring& path) {
    const std::lock_guard<std::mutex> lock(guard_);
    return paths_.contains(path);
  }
  // Says on standard error (once per name) why the log at `path` is not written.
  void GiveUp(const std::wstring& path, const CWString& why) {
    {
      const std::lock_guard<std::mutex> lock(guard_);
      // A name already in the set was reported before; the message is built and written outside
      // the lock.
      if (!paths_.insert(path).second) return;
    }
    CWString message;
    message.Format(L"Log \"%s\" not written: %s; the run goes on without a log.\n",
                   EscapeControls(path), why);
    platform::WriteStderr(platform::EncodeUtf8(message));
  }

 private:
  std::mutex guard_;
  std::set<std::wstring, std::less<>> paths_;
};

// A function-local static is built on first call, so it exists even when logging starts during
// static initialisation.
GivenUpLogs& GivenUp() {
  static GivenUpLogs logs;
  return logs;
}

// Opens the log for `mode`; a name that holds anything but a regular file (a link, a folder, a
// FIFO, a device) gives the log up for the run.
platform::FileWriter OpenLog(const CWString& path, platform::FileWriter::Mode mode) {
  int error = 0;
  platform::FileWriter file = platform::FileWriter::Open(path, mode, error);
  // Only this error gives the name up. Other open failures just skip this message, and the next
  // Write tries again.
  if (error == 80) {
    GivenUp().GiveUp(path,
                     L"its name holds a link, a folder, a FIFO or a device, not a regular file");
  }
  return file;
}

}  // namespace

LogWrite g_LogWrite;

int LogWrite::Write(const CWString& text) {
  if (level == 0 || path.empty() || GivenUp().Contains(path)) return 0;
  platform::FileWriter file = OpenLog(path, platform::FileWriter::Mode::Append);
  if (!file.IsOpen()) return 0;
  CWString expanded;
  ExpandPrefix(expanded);
  std::vector<std::string> records;
  // Without a prefix, even a multi-line text is written as one record, unchanged.
  if (expanded.empty() || text.find(L'\n') == CWString::npos) {
    records.push_back(Utf16LeBytes(text));
  } else {
    const std::vector<CWString> lines = text.Split(L"\n");
    for (size_t i = 0; i < lines.size(); ++i) {
      // A trailing line feed makes Split end with an empty piece. "a\nb\n" therefore gives two
      // records, not three.
      if (i > 0 && i + 1 == lines.size() && lines[i].empty()) break;
      CWString record = expanded;
      record.append(L" ").append(lines[i]).append(L"\n");
      records.push_back(Utf16LeBytes(record));
    }
  }
  int written = 0;
  for (std::string& record : records) {
    // `written` keeps only the last record's result. A refused record sets it to 0, but the
    // following records are still tried.
    written = KeepWithinBound(file, record) ? file.Write(record) : 0;
  }
  if (written < 0) {
    CWString message;
    message.Format(L"WriteFile failed:  Error %d\r\n", platform::LastError());
    platform::DebugOutput(message);
    return 0;
  }
  return written;
}

bool LogWrite::KeepWithinBound(platform::FileWriter& file, std::string& record) const {
  const std::int64_t size = file.RegularSize();
  // A device or a pipe named as the log has no size to bound.
  if (maxBytes <= 0 || size < 0) return true;
  // A cut record fits into an empty file on its own.
  if (static_cast<std::int64_t>(record.size()) > maxBytes) CutRecord(record, maxBytes);
  // With maxBytes 100, size 90 and a 12-byte record, 102 exceeds the bound, so the file is moved
  // aside.
  if (size + static_cast<std::int64_t>(record.size()) <= maxBytes) return true;
  // 2: another run moved it aside first, and the name holds its new log.
  const CWString previous = PreviousLogPath(path);
  const int moved = file.MoveAside(path, previous);
  if (moved != 0 && moved != 2) {
    CWString why;
    why.Format(L"it is full and cannot be moved aside to \"%s\" (error %d)",
               EscapeControls(previous), moved);
    GivenUp().GiveUp(path, why);
    return false;
  }
  // The name is reopened after the move so the record lands in the new file. If it cannot be
  // opened, the record is dropped.
  platform::FileWriter fresh = OpenLog(path, platform::FileWriter::Mode::Append);
  if (!fresh.IsOpen()) return false;
  file = std::move(fresh);
  return true;
}

int LogWrite::WriteFormatV(const wchar_t* format, std::span<const foundation::FormatArg> args) {
  CWString text(foundation::FormatWide(format, args.data(), args.size()));
  text.Replace(L"\n", L"\r\n");
  // Text that already had "\r\n" becomes "\r\r\n" after the first Replace; this step turns it back
  // into "\r\n".
  text.Replace(L"\r\r", L"\r");
  return Write(text);
}

int LogWrite::WriteLastError(int code) {
  CWString text;
  FormatLastErrorText(text, code);
  return Write(text);
}

void LogWrite::Reset() {
  if (level == 0 || path.empty() || GivenUp().Contains(path)) return;
  platform::FileWriter file = OpenLog(path, platform::FileWriter::Mode::Truncate);
  // Write always produces UTF-16LE; `unicode` only decides whether the mark goes first.
  if (file.IsOpen() && unicode != 0) file.Write("\xFF\xFE");
}

void LogWrite::ExpandPrefix(CWString& out) const {
  out = prefix;
  // GetTimestampText is not called when the prefix has no token.
  if (out.Find(L"%timestamp%") < 0) return;
  CWString stamp;
  GetTimestampText(stamp);
  out.Replace(L"%timestamp%", stamp.c_str());
}

void GetTimeText(CWString& out) {
  const std::time_t now = std::time(nullptr);
  // localtime returns null when the time cannot be converted, and the text falls back to "Today".
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) {
    out = L"Today";
    return;
  }
  // asctime ends its text with a line feed, which RemoveLineEnds strips.
  out.AssignUtf8(std::asctime(local));
  RemoveLineEnds(out);
}

void GetTimestampText(CWString& out) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  wchar_t buffer[512];
  // wcsftime returns 0 when the result does not fit the buffer.
  if (local == nullptr || std::wcsftime(buffer, 512, L"%F_%T%z", local) == 0) {
    out = L"Today";
    return;
  }
  out.Assign(buffer);
  RemoveLineEnds(out);
}

void FormatLastErrorText(CWString& out, int code) {
  if (code == 0) code = platform::LastError();
  const auto message = platform::ErrorMessage(code);
  if (!message) return;
  CWString text(*message);
  // Line breaks in the system text become blanks so the error stays on one log line.
  text.Replace(L"\r", L" ");
  text.Replace(L"\n", L" ");
  text.Trim();
  out.Format(L"Last Error = 0x%X, \"%s\"\r\n", code, text);
}

CWString PreviousLogPath(const CWString& logPath) {
  CWString previous = logPath;
  previous.append(L".1");
  return previous;
}

CWString LogFileName(std::wstring_view executableName) {
  CWString name(executableName);
  for (wchar_t& c : name) {
    // Only ASCII letters are lowered: "SETUP.EXE" becomes "setup.exe" and then "setup.log".
    if (c >= L'A' && c <= L'Z') c += L'a' - L'A';
  }
  int replaced = 0;
  for (const wchar_t* extension : {L".exe", L".com", L".dll"}) {
    replaced += name.Replace(extension, L".log");
  }
  // A name without any of the three extensions, such as "tool", becomes "tool.log".
  if (replaced == 0) name.append(L".log");
  return name;
}
