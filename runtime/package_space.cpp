// The room check of the extraction operations: declared sizes from the zip's directory against
// the free space of the destination's file system.
#include "runtime/package_space.h"

#include <archive.h>
#include <archive_entry.h>

#include <limits>

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/disk_space.h"
#include "platform/last_error.h"
#include "runtime/archive_handles.h"
#include "runtime/zip_reader.h"

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr int kDiskFull = 112;  // ERROR_DISK_FULL

}  // namespace

int SumDeclaredSizes(const std::string& zipPath, std::uint64_t& total) {
  total = 0;
  const ArchiveReadPtr archive(archive_read_new());
  if (!archive) return ZIP_MEM_ERROR;
  archive_read_support_format_zip(archive.get());
  if (archive_read_open_filename(archive.get(), zipPath.c_str(), kBlock) != ARCHIVE_OK) {
    return ZIP_FORMAT_ERROR;
  }
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  for (;;) {
    archive_entry* entry = nullptr;
    // Each next header passes over the previous entry's data without unpacking it.
    const int next = archive_read_next_header(archive.get(), &entry);
    if (next == ARCHIVE_EOF) return ZIP_OK;
    if (next < ARCHIVE_WARN) return ZIP_FORMAT_ERROR;
    if (archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry)) continue;
    const la_int64_t size = archive_entry_size(entry);
    if (size <= 0) continue;
    const auto declared = static_cast<std::uint64_t>(size);
    total = declared > kMost - total ? kMost : total + declared;
  }
}

int CheckRoomForPackage(const CWString& zipPath, const CWString& destination, CWString& cause) {
  cause.clear();
  std::uint64_t needed = 0;
  if (const int result = SumDeclaredSizes(WideToUtf8(zipPath), needed)) return result;
  std::uint64_t free = 0;
  if (const int error = platform::FreeSpaceBytes(destination, free)) {
    // The writes report a full disk themselves; an unknown free space alone refuses nothing.
    Log(1, L"Free space for %s unknown (%d)\n", EscapeControls(destination), error);
    return ZIP_OK;
  }
  if (needed <= free && free - needed >= kPackageSpareBytes) return ZIP_OK;
  cause.Format(
      L"Not enough free space to extract %s: %llu bytes needed and %llu kept free, "
      L"%llu bytes free in %s\n",
      EscapeControls(zipPath), needed, kPackageSpareBytes, free, EscapeControls(destination));
  platform::SetLastError(kDiskFull);
  return ZIP_WRITE_ERROR;
}
