// Verbose marker switches.
#include "launcher/verbose_logging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "context/launcher_context.h"
#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/log_write.h"
#include "platform/console.h"
#include "platform/file_removal.h"
#include "platform/files.h"

namespace {

// RemoveFile's codes for nothing at the name, and for a missing folder on the way.
constexpr int kMissing = 2;
constexpr int kMissingFolder = 3;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File OpenFile(const CAString& path, const char* mode) {
  return File(std::fopen(path.c_str(), mode), std::fclose);
}

// A result on standard output, a refusal on standard error.
int Print(const char* text, int code) {
  if (code == 0) {
    platform::WriteStdout(text);
  } else {
    platform::WriteStderr(text);
  }
  return code;
}

// Why the marker could not be made or removed: `reason`, the system's words.
void ReportMarkerFailure(const wchar_t* what, const CWString& markerPath, const CWString& reason) {
  CWString text;
  text.Format(L"The verbose marker %s could not be %s: %s\n", EscapeControls(markerPath), what,
              reason);
  ReportFailure(text);
}

}  // namespace

int SetVerboseLogging(bool enable) {
  const CWString markerPath = GetLauncherContext().configStorageFolder + L".qorlauncher-verbose";
  const CAString marker(markerPath);
  if (!enable) {
    const int error = platform::RemoveFile(markerPath);
    // No marker is the state asked for: said as "already enabled" is, but a success.
    if (error == kMissing || error == kMissingFolder) {
      Log(1, L"Logging already disabled: no verbose marker %s.\n", EscapeControls(markerPath));
      return Print("Logging already disabled\r\n", 0);
    }
    if (error == 0) return Print("Logging disabled\r\n", 0);
    ReportMarkerFailure(L"removed", markerPath, ErrorCodeText(error));
    return -1;
  }
  if (platform::CanOpenForReading(markerPath)) return Print("Logging already enabled\r\n", 1);
  // Made exclusively: a link at the marker's name is never followed, even a dangling one.
  if (!OpenFile(marker, "wx")) {
    const int error = errno;
    CAString text;
    text.Format("Logging enabled attempt failed (%d)\r\n", error);
    platform::WriteStderr(text);
    CWString reason;
    ReportMarkerFailure(L"created", markerPath, reason.Format(L"%S.", std::strerror(error)));
    return error;
  }
  return Print("Logging enabled\r\n", 0);
}
