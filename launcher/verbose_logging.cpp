// Verbose marker switches.
#include "launcher/verbose_logging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "context/launcher_context.h"
#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File OpenFile(const CAString& path, const char* mode) {
  return File(std::fopen(path.c_str(), mode), std::fclose);
}

int Print(const char* text, int code) {
  platform::WriteStdout(text);
  return code;
}

// Why the marker could not be made or removed: the system's text for `error`.
void ReportMarkerFailure(const wchar_t* what, const CWString& markerPath, int error) {
  CWString text;
  text.Format(L"The verbose marker %s could not be %s: %S.\n", EscapeControls(markerPath), what,
              std::strerror(error));
  ReportFailure(text);
}

}  // namespace

int SetVerboseLogging(bool enable) {
  const CWString markerPath = GetLauncherContext().configStorageFolder + L".qorlauncher-verbose";
  const CAString marker(markerPath);
  if (!enable) {
    const bool removed = std::remove(marker.c_str()) == 0;
    const int error = errno;
    platform::WriteStdout("Logging disabled\r\n");
    if (removed) return 0;
    ReportMarkerFailure(L"removed", markerPath, error);
    return -1;
  }
  if (platform::CanOpenForReading(markerPath)) return Print("Logging already enabled\r\n", 1);
  // Made exclusively: a link at the marker's name is never followed, even a dangling one.
  if (!OpenFile(marker, "wx")) {
    const int error = errno;
    CAString text;
    text.Format("Logging enabled attempt failed (%d)\r\n", error);
    platform::WriteStdout(text);
    ReportMarkerFailure(L"created", markerPath, error);
    return error;
  }
  return Print("Logging enabled\r\n", 0);
}
