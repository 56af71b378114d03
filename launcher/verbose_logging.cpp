// Verbose marker switches.
#include "launcher/verbose_logging.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "context/launcher_context.h"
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

}  // namespace

int SetVerboseLogging(bool enable) {
  const CWString markerPath = GetLauncherContext().configStorageFolder + L".qorlauncher-verbose";
  const CAString marker(markerPath);
  if (!enable) {
    const bool removed = std::remove(marker.c_str()) == 0;
    return Print("Logging disabled\r\n", removed ? 0 : -1);
  }
  if (platform::CanOpenForReading(markerPath)) return Print("Logging already enabled\r\n", 1);
  // Made exclusively: a link at the marker's name is never followed, even a dangling one.
  if (!OpenFile(marker, "wx")) {
    const int error = errno;
    CAString text;
    text.Format("Logging enabled attempt failed (%d)\r\n", error);
    return Print(text.c_str(), error);
  }
  return Print("Logging enabled\r\n", 0);
}
