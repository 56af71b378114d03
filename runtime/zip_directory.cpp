// Reading the end records and central directory of a zip, zip64 included, and decoding its
// entry names.
#include "runtime/zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string>

#include "platform/input_file.h"
#include "runtime/zip_fields.h"
#include "runtime/zip_names.h"

namespace {

constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kLocatorSize = 20;
constexpr std::uint64_t kEnd64Size = 56;
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::uint32_t kNoValue32 = 0xFFFFFFFF;

// Reads the bytes from `begin` to `end` of the file in order, a block at a time.
class Cursor {
 public:
  Cursor(platform::InputFile& file, std::uint64_t begin, std::uint64_t end)
      : file_(file), position_(begin), end_(end) {}

  std::uint64_t Position() const { return position_; }

  // The next `count` bytes, or null when they run past the end or cannot be read.
  const unsigned char* Take(std::size_t count) {
    static constexpr unsigned char kNothing[1] = {};
    if (count > end_ - position_) return nullptr;
    if (count == 0) return kNothing;
    if (position_ < held_ || position_ + count > held_ + block_.size()) {
      block_.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max(count, kBlock), end_ - position_)));
      std::size_t got = 0;
      if (file_.ReadAt(position_, std::as_writable_bytes(std::span(block_)), got) != 0 ||
          got < count) {
        block_.clear();
        return nullptr;
      }
      block_.resize(got);
      held_ = position_;
    }
    const unsigned char* bytes = block_.data() + (position_ - held_);
    position_ += count;
    return bytes;
  }

 private:
  platform::InputFile& file_;
  std::uint64_t position_;
  std::uint64_t end_;
  std::vector<unsigned char> block_;
  std::uint64_t held_ = 0;  // the file offset of block_[0]
};

bool ReadAt(platform::InputFile& file, std::uint64_t offset, std::span<unsigned char> into) {
  std::size_t got = 0;
  return file.ReadAt(offset, std::as_writable_bytes(into), got) == 0 && got == into.size();
}

// The sizes and local header offset a zip64 extra field gives for the fields that are full.
bool ApplyZip64Field(std::span<const unsigned char> extra, std::uint64_t& size,
                     std::uint64_t& packedSize, std::uint64_t& localOffset) {
  const bool sizeFull = size == kNoValue32;
  const bool packedFull = packedSize == kNoValue32;
  const bool offsetFull = localOffset == kNoValue32;
  if (!sizeFull && !packedFull && !offsetFull) return true;
  ZipExtraFields fields(extra);
  std::uint16_t id = 0;
  std::span<const unsigned char> field;
  while (fields.Next(id, field)) {
    if (id != 0x0001) continue;
    // The values come in a fixed order, each only when its header field is full.
    const auto next = [&field](std::uint64_t& value) {
      if (field.size() < 8) return false;
      value = ZipLe64(field.data());
      field = field.subspan(8);
      return true;
    };
    return (!sizeFull || next(size)) && (!packedFull || next(packedSize)) &&
           (!offsetFull || next(localOffset));
  }
  return false;
}

std::string At(std::uint64_t offset) { return "at byte " + std::to_string(offset); }

// The records from `begin` to `end`, all of them whole; else false with `cause`.
bool ReadRecords(platform::InputFile& file, std::uint64_t begin, std::uint64_t end,
                 ZipDirectory& directory, std::string& cause) {
  Cursor cursor(file, begin, end);
  while (cursor.Position() < end) {
    const std::uint64_t recordAt = cursor.Position();
    const auto fail = [&](const std::string& why) {
      cause = "its record " + std::to_string(directory.entries.size() + 1) + " (" + At(recordAt) +
              ") " + why;
      return false;
    };
    const unsigned char* fixed = cursor.Take(kZipRecordSize);
    if (fixed == nullptr) return fail("is cut short");
    ZipCentralRecord record;
    if (!ReadZipCentralRecord(fixed, record)) return fail("is not a directory record");
    ZipDirectoryEntry entry;
    entry.unixHost = record.host == 3 || record.host == 19;
    entry.flags = record.flags;
    entry.method = record.method;
    entry.utf8 = (record.flags & kZipFlagUtf8) != 0;
    entry.crc = record.crc;
    entry.packedSize = record.packedSize;
    entry.size = record.size;
    entry.nameLength = record.nameLength;
    entry.attributes = record.attributes;
    entry.localOffset = record.localOffset;
    const unsigned char* rest = cursor.Take(record.VariableLength());
    if (rest == nullptr) return fail("is cut short");
    const std::span<const unsigned char> extra(rest + record.nameLength, record.extraLength);
    if (const std::string overrun = ExtraFieldOverrun(extra); !overrun.empty()) {
      return fail("has " + overrun);
    }
    if (!ApplyZip64Field(extra, entry.size, entry.packedSize, entry.localOffset)) {
      return fail("lacks the zip64 values its fields call for");
    }
    const std::string_view raw(reinterpret_cast<const char*>(rest), entry.nameLength);
    std::string unicode;
    const bool named = UnicodePathName(extra, raw, unicode);
    const std::string_view name = named ? std::string_view(unicode) : raw;
    if (name.size() > 0xFFFF ||
        directory.names.size() > std::numeric_limits<std::uint32_t>::max() - name.size()) {
      return fail("has too long a name");
    }
    entry.utf8 = entry.utf8 || named;
    entry.nameLength = static_cast<std::uint16_t>(name.size());
    entry.nameAt = static_cast<std::uint32_t>(directory.names.size());
    directory.names.append(name);
    directory.entries.push_back(entry);
  }
  return true;
}

// Where the zip64 end record lies: where its locator says, else (a prefix leaves the locator's
// offset short) just before the locator, where writers put it.
// `locatorAt` is at least kEnd64Size.
bool FindEnd64(platform::InputFile& file, std::uint64_t locatorAt,
               std::array<unsigned char, kEnd64Size>& record, std::uint64_t& recordAt) {
  std::array<unsigned char, kLocatorSize> locator;
  if (!ReadAt(file, locatorAt, locator) || !ZipSignature(locator.data(), 6, 7)) return false;
  if (ZipLe32(locator.data() + 4) != 0 || ZipLe32(locator.data() + 16) != 1) return false;
  // The one the locator names, as unzip and bsdtar read it; the one just before the locator
  // only when the locator's offset, short by a prefix, finds none.
  for (const std::uint64_t at : {ZipLe64(locator.data() + 8), locatorAt - kEnd64Size}) {
    if (at <= locatorAt - kEnd64Size && ReadAt(file, at, record) &&
        ZipSignature(record.data(), 6, 6) && ZipLe32(record.data() + 16) == 0 &&
        ZipLe32(record.data() + 20) == 0) {
      recordAt = at;
      return true;
    }
  }
  return false;
}

// The directory the end record at `endAt` describes; false with `cause`.
bool ReadFromEnd(platform::InputFile& file, std::uint64_t endAt, const unsigned char* end,
                 ZipDirectory& directory, std::string& cause) {
  if (ZipLe16(end + 4) != 0 || ZipLe16(end + 6) != 0) {
    cause = "its end record (" + At(endAt) + ") names disk " +
            std::to_string(std::max(ZipLe16(end + 4), ZipLe16(end + 6))) +
            "; zips split over several disks are not read";
    return false;
  }
  directory.declaredCount = ZipLe16(end + 10);
  std::uint64_t size = ZipLe32(end + 12);
  std::uint64_t offset = ZipLe32(end + 16);
  std::uint64_t directoryEnd = endAt;
  bool zip64 = false;
  if (endAt >= kLocatorSize + kEnd64Size) {
    std::array<unsigned char, 4> signature;
    if (ReadAt(file, endAt - kLocatorSize, signature) && ZipSignature(signature.data(), 6, 7)) {
      std::array<unsigned char, kEnd64Size> record;
      if (!FindEnd64(file, endAt - kLocatorSize, record, directoryEnd)) {
        cause = "its zip64 end record is missing or names another disk";
        return false;
      }
      directory.declaredCount = ZipLe64(record.data() + 32);
      size = ZipLe64(record.data() + 40);
      offset = ZipLe64(record.data() + 48);
      zip64 = true;
    }
  }
  if (size > directoryEnd) {
    cause = "it would begin before the file (" + std::to_string(size) + " bytes before " +
            At(directoryEnd) + ")";
    return false;
  }
  const std::uint64_t directoryAt = directoryEnd - size;
  // Writers record offsets from the archive's start; anything before it shifts them all.
  if (offset > directoryAt) {
    cause =
        "its offset " + std::to_string(offset) + " lies past where it is (" + At(directoryAt) + ")";
    return false;
  }
  directory.archiveStart = directoryAt - offset;
  directory.offset = offset;
  // Held whole while the zip is read: grown once to the size the records announce, not doubled.
  const std::uint64_t records = std::min(directory.declaredCount, size / kZipRecordSize);
  directory.entries.reserve(static_cast<std::size_t>(records));
  directory.names.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
      size - records * kZipRecordSize, std::numeric_limits<std::uint32_t>::max())));
  if (!ReadRecords(file, directoryAt, directoryEnd, directory, cause)) return false;
  // The 16-bit count of a plain end record wraps past 65,535 entries.
  if (!zip64) directory.declaredCount += directory.entries.size() & ~std::uint64_t{0xFFFF};
  return true;
}

// Where the first signature of a directory record or end record lies from `at` on, before any
// local header: where libarchive's walk over the local headers stopped.
bool FindDirectorySignature(platform::InputFile& file, std::uint64_t fileSize, std::uint64_t& at) {
  std::vector<unsigned char> block(kBlock);
  // Blocks overlap by three bytes, so a signature across two is seen.
  for (std::uint64_t start = at; start < fileSize && fileSize - start >= 4; start += kBlock - 3) {
    const std::span<unsigned char> bytes(
        block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, fileSize - start)));
    if (!ReadAt(file, start, bytes)) return false;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
      const unsigned char* p = bytes.data() + i;
      if (p[0] != 'P' || p[1] != 'K') continue;
      if (ZipSignature(p, 1, 2) || ZipSignature(p, 5, 6) || ZipSignature(p, 6, 6)) {
        at = start + i;
        return true;
      }
      if (ZipSignature(p, 3, 4)) return false;
    }
  }
  return false;
}

std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                          reinterpret_cast<const Bytef*>(bytes.data()),
                                          static_cast<uInt>(bytes.size())));
}

}  // namespace

std::string ZipDirectory::Name(const ZipDirectoryEntry& entry) const {
  return DecodeZipName(RawName(entry), entry.utf8);
}

ZipDirectory::Kind ZipDirectory::KindOf(const ZipDirectoryEntry& entry) const {
  const std::string_view raw = RawName(entry);
  const bool slash = raw.ends_with('/') || raw.ends_with('\\');
  if (entry.unixHost) {
    switch ((entry.attributes >> 16) & 0170000) {
      case 0:
        break;
      case 0040000:
        return Kind::Folder;
      case 0100000:
        return slash ? Kind::Folder : Kind::File;
      default:
        return Kind::Other;
    }
  }
  return slash || (entry.attributes & 0x10) != 0 ? Kind::Folder : Kind::File;
}

bool ZipDirectory::Executable(const ZipDirectoryEntry& entry) {
  return entry.unixHost && ((entry.attributes >> 16) & 0111) != 0;
}

bool UnicodePathName(std::span<const unsigned char> extra, std::string_view raw,
                     std::string& name) {
  ZipExtraFields fields(extra);
  std::uint16_t id = 0;
  std::span<const unsigned char> field;
  while (fields.Next(id, field)) {
    // Version 1, the CRC of the stored name it stands for, then the name in UTF-8.
    if (id != 0x7075 || field.size() < 5 || field[0] != 1) continue;
    if (ZipLe32(field.data() + 1) != Crc32(raw)) return false;
    name.assign(reinterpret_cast<const char*>(field.data() + 5), field.size() - 5);
    return true;
  }
  return false;
}

bool HoldsEndRecordSignature(platform::InputFile& file, std::uint64_t fileSize) {
  std::vector<unsigned char> block(kBlock);
  for (std::uint64_t start = 0; start < fileSize && fileSize - start >= 4; start += kBlock - 3) {
    const std::span<unsigned char> bytes(
        block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, fileSize - start)));
    if (!ReadAt(file, start, bytes)) return false;
    static constexpr unsigned char kEnd[] = {'P', 'K', 5, 6};
    if (std::search(bytes.begin(), bytes.end(), std::begin(kEnd), std::end(kEnd)) != bytes.end()) {
      return true;
    }
  }
  return false;
}

bool ReadZipDirectoryFrom(platform::InputFile& file, std::uint64_t fileSize, std::uint64_t from,
                          ZipDirectory& directory) {
  std::uint64_t at = from;
  if (!FindDirectorySignature(file, fileSize, at)) return false;
  // Past the records to what follows them.
  Cursor cursor(file, at, fileSize);
  std::uint64_t endAt = 0;
  for (;;) {
    const std::uint64_t here = cursor.Position();
    const unsigned char* fixed = cursor.Take(kZipRecordSize);
    if (ZipCentralRecord record; fixed != nullptr && ReadZipCentralRecord(fixed, record)) {
      if (cursor.Take(record.VariableLength()) == nullptr) return false;
      continue;
    }
    std::array<unsigned char, 12> head;
    if (!ReadAt(file, here, std::span(head).first(4))) return false;
    if (ZipSignature(head.data(), 5, 6)) {
      endAt = here;
    } else if (ZipSignature(head.data(), 6, 6) && ReadAt(file, here, head) &&
               ZipLe64(head.data() + 4) <= fileSize) {
      endAt = here + 12 + ZipLe64(head.data() + 4) + kLocatorSize;
    } else {
      return false;
    }
    break;
  }
  std::array<unsigned char, kEndSize> end;
  if (endAt > fileSize - std::min(fileSize, kEndSize) || !ReadAt(file, endAt, end) ||
      !ZipSignature(end.data(), 5, 6)) {
    return false;
  }
  ZipDirectory found;
  std::string cause;
  if (!ReadFromEnd(file, endAt, end.data(), found, cause) ||
      found.archiveStart + found.offset != at) {
    return false;
  }
  directory = std::move(found);
  return true;
}

ZipDirectoryRead ReadZipDirectory(platform::InputFile& file, std::uint64_t fileSize,
                                  ZipDirectory& directory, std::string& cause) {
  directory = ZipDirectory();
  cause.clear();
  if (fileSize < kEndSize) return ZipDirectoryRead::NoEndRecord;
  // The end record lies within the last 64 KiB and its comment: the last signature is it, as
  // Python's zipfile and unzip read it, also when its comment runs past the file. Only it is
  // followed: an earlier one, perhaps inside its comment, never stands in for it.
  const std::uint64_t tailAt = fileSize - std::min<std::uint64_t>(fileSize, kEndSize + 0xFFFF);
  std::vector<unsigned char> tail(static_cast<std::size_t>(fileSize - tailAt));
  if (!ReadAt(file, tailAt, tail)) {
    cause = "its end cannot be read";
    return ZipDirectoryRead::Refused;
  }
  for (std::size_t at = tail.size() - kEndSize;; --at) {
    const unsigned char* end = tail.data() + at;
    if (ZipSignature(end, 5, 6)) {
      const std::size_t comment = tail.size() - at - kEndSize;
      if (ReadFromEnd(file, tailAt + at, end, directory, cause)) {
        directory.commentMissing =
            ZipLe16(end + 20) - std::min<std::size_t>(ZipLe16(end + 20), comment);
        return ZipDirectoryRead::Read;
      }
      directory = ZipDirectory();
      return ZipDirectoryRead::Refused;
    }
    if (at == 0) return ZipDirectoryRead::NoEndRecord;
  }
}
