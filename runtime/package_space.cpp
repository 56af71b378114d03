// The room check of the extraction operations: declared sizes from the zip's directory against
// the free space of the destination's file system.
#include "runtime/package_space.h"

#include <limits>
#include <memory>

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/disk_space.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "runtime/zip_reader.h"

namespace {

constexpr int kDiskFull = 112;  // ERROR_DISK_FULL

}  // namespace

// Only file entries add to the total; folders and other kinds add nothing. If listing fails,
// `total` keeps what was summed before the failure.
int SumDeclaredSizes(ZipReader& reader, std::uint64_t& total) {
  total = 0;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const int result = reader.ListEntries(true, [&](const ZipListedEntry& entry) {
    if (entry.kind == ZipListedEntry::Kind::File) {
      // Saturating sum. With total at the maximum less 5 and a size of 10, total becomes the
      // maximum, which no free space can satisfy.
      total = entry.size > kMost - total ? kMost : total + entry.size;
    }
    return true;
  });
  // Every listing failure is reported as ZIP_FORMAT_ERROR, whatever the reader's own code.
  return result == ZIP_OK ? ZIP_OK : ZIP_FORMAT_ERROR;
}

int SumDeclaredSizes(const std::string& zipPath, std::uint64_t& total) {
  total = 0;
  const std::unique_ptr<ZipReader> reader = ZipReader::Create();
  if (!reader) return ZIP_MEM_ERROR;
  // Any failure to open is also reported as ZIP_FORMAT_ERROR.
  if (reader->OpenFile(zipPath) != ZIP_OK) return ZIP_FORMAT_ERROR;
  return SumDeclaredSizes(*reader, total);
}

int CheckRoomForPackage(ZipReader& reader, const CWString& zipPath, const CWString& destination,
                        CWString& cause) {
  // Cleared so that a success, or a listing failure without a reader cause, leaves `cause` empty
  // for FailureReason to skip.
  cause.clear();
  std::uint64_t needed = 0;
  if (const int result = SumDeclaredSizes(reader, needed)) {
    if (!reader.FailureCause().empty()) {
      cause = EscapeControls(platform::DecodeUtf8(reader.FailureCause()));
      cause += L"\n";
    }
    return result;
  }
  std::uint64_t free = 0;
  if (const int freeError = platform::FreeSpaceBytes(destination, free)) {
    // The writes report a full disk themselves; an unknown free space alone refuses nothing.
    Log(1, L"Free space for %s unknown (%d)\n", EscapeControls(destination), freeError);
    return ZIP_OK;
  }
  // The first test keeps `free - needed` from wrapping. With 100 MiB free and 40 MiB needed, 60
  // MiB would remain, which is below the 64 MiB spare, so the package is refused.
  if (needed <= free && free - needed >= kPackageSpareBytes) return ZIP_OK;
  cause.Format(
      L"Not enough free space to extract %s: %llu bytes needed and %llu kept free, "
      L"%llu bytes free in %s\n",
      EscapeControls(zipPath), needed, kPackageSpareBytes, free, EscapeControls(destination));
  // Callers that read the last error, such as SecureExtract's message, then show a full disk.
  platform::SetLastError(kDiskFull);
  return ZIP_WRITE_ERROR;
}
