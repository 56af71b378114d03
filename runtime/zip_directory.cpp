// Reading the end records and central directory of a zip, zip64 included, and decoding its
// entry names.
#include "runtime/zip_directory.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <span>

#include "platform/input_file.h"
#include "platform/text.h"

namespace {

constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kLocatorSize = 20;
constexpr std::uint64_t kEnd64Size = 56;
constexpr std::size_t kRecordSize = 46;
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::uint32_t kNoValue32 = 0xFFFFFFFF;

// Code page 437 from 0x80 on; below it is ASCII.
constexpr std::array<wchar_t, 128> kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(Le16(p)) | static_cast<std::uint32_t>(Le16(p + 2)) << 16;
}

std::uint64_t Le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

bool HasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
  return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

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
bool ApplyZip64Field(std::span<const unsigned char> extra, std::uint64_t& size, bool compressedFull,
                     std::uint64_t& localOffset) {
  const bool sizeFull = size == kNoValue32;
  const bool offsetFull = localOffset == kNoValue32;
  if (!sizeFull && !offsetFull) return true;
  while (extra.size() >= 4) {
    const std::uint16_t id = Le16(extra.data());
    const std::size_t length = std::min<std::size_t>(Le16(extra.data() + 2), extra.size() - 4);
    std::span<const unsigned char> field = extra.subspan(4, length);
    extra = extra.subspan(4 + length);
    if (id != 0x0001) continue;
    // The values come in a fixed order, each only when its header field is full.
    const auto next = [&field](std::uint64_t& value) {
      if (field.size() < 8) return false;
      value = Le64(field.data());
      field = field.subspan(8);
      return true;
    };
    std::uint64_t compressed = 0;
    return (!sizeFull || next(size)) && (!compressedFull || next(compressed)) &&
           (!offsetFull || next(localOffset));
  }
  return false;
}

// The records from `begin` to `end`; false at the first that is not whole.
bool ReadRecords(platform::InputFile& file, std::uint64_t begin, std::uint64_t end,
                 ZipDirectory& directory) {
  Cursor cursor(file, begin, end);
  while (cursor.Position() < end) {
    const unsigned char* record = cursor.Take(kRecordSize);
    if (record == nullptr || !HasSignature(record, 1, 2)) return false;
    ZipDirectoryEntry entry;
    const unsigned host = record[5];
    entry.unixHost = host == 3 || host == 19;
    entry.utf8 = (Le16(record + 8) & 0x0800) != 0;
    entry.crc = Le32(record + 16);
    const bool compressedFull = Le32(record + 20) == kNoValue32;
    entry.size = Le32(record + 24);
    entry.nameLength = Le16(record + 28);
    const std::size_t extraLength = Le16(record + 30);
    const std::size_t commentLength = Le16(record + 32);
    entry.localOffset = Le32(record + 42);
    const unsigned char* rest = cursor.Take(entry.nameLength + extraLength + commentLength);
    if (rest == nullptr) return false;
    if (!ApplyZip64Field({rest + entry.nameLength, extraLength}, entry.size, compressedFull,
                         entry.localOffset)) {
      return false;
    }
    if (directory.names.size() > std::numeric_limits<std::uint32_t>::max() - entry.nameLength) {
      return false;
    }
    entry.nameAt = static_cast<std::uint32_t>(directory.names.size());
    directory.names.append(reinterpret_cast<const char*>(rest), entry.nameLength);
    directory.entries.push_back(entry);
  }
  return true;
}

// Where the zip64 end record lies: just before its locator, as writers put it (a prefix leaves
// the locator's own offset short), else where the locator says.
// `locatorAt` is at least kEnd64Size.
bool FindEnd64(platform::InputFile& file, std::uint64_t locatorAt,
               std::array<unsigned char, kEnd64Size>& record, std::uint64_t& recordAt) {
  std::array<unsigned char, kLocatorSize> locator;
  if (!ReadAt(file, locatorAt, locator) || !HasSignature(locator.data(), 6, 7)) return false;
  if (Le32(locator.data() + 4) != 0 || Le32(locator.data() + 16) != 1) return false;
  for (const std::uint64_t at : {locatorAt - kEnd64Size, Le64(locator.data() + 8)}) {
    if (at <= locatorAt - kEnd64Size && ReadAt(file, at, record) &&
        HasSignature(record.data(), 6, 6) && Le32(record.data() + 16) == 0 &&
        Le32(record.data() + 20) == 0 && Le64(record.data() + 24) == Le64(record.data() + 32)) {
      recordAt = at;
      return true;
    }
  }
  return false;
}

// The directory the end record at `endAt` describes.
bool ReadFromEnd(platform::InputFile& file, std::uint64_t endAt, const unsigned char* end,
                 ZipDirectory& directory) {
  std::uint64_t count = Le16(end + 10);
  std::uint64_t size = Le32(end + 12);
  std::uint64_t offset = Le32(end + 16);
  std::uint64_t directoryEnd = endAt;
  bool zip64 = false;
  if (endAt >= kLocatorSize + kEnd64Size) {
    std::array<unsigned char, 4> signature;
    if (ReadAt(file, endAt - kLocatorSize, signature) && HasSignature(signature.data(), 6, 7)) {
      std::array<unsigned char, kEnd64Size> record;
      if (!FindEnd64(file, endAt - kLocatorSize, record, directoryEnd)) return false;
      count = Le64(record.data() + 32);
      size = Le64(record.data() + 40);
      offset = Le64(record.data() + 48);
      zip64 = true;
    }
  }
  if (size > directoryEnd) return false;
  const std::uint64_t directoryAt = directoryEnd - size;
  // Writers record offsets from the archive's start; anything before it shifts them all.
  if (offset > directoryAt) return false;
  directory.archiveStart = directoryAt - offset;
  if (!ReadRecords(file, directoryAt, directoryEnd, directory)) return false;
  // The 16-bit count of a plain end record wraps past 65,535 entries.
  const std::uint64_t read = directory.entries.size();
  return zip64 ? read == count : read % 0x10000 == count;
}

}  // namespace

std::string ZipDirectory::Name(const ZipDirectoryEntry& entry) const {
  return DecodeZipName(RawName(entry), entry.utf8, entry.unixHost);
}

std::string DecodeZipName(std::string_view raw, bool utf8, bool unixHost) {
  std::wstring wide = platform::DecodeUtf8(raw);
  const bool asUtf8 = utf8 || (unixHost && platform::EncodeUtf8(wide) == raw);
  if (!asUtf8) {
    wide.clear();
    for (const char c : raw) {
      const auto byte = static_cast<unsigned char>(c);
      wide += byte < 0x80 ? static_cast<wchar_t>(byte) : kCodePage437[byte - 0x80];
    }
  }
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  return platform::EncodeUtf8(wide);
}

bool ReadZipDirectory(platform::InputFile& file, std::uint64_t fileSize, ZipDirectory& directory) {
  directory = ZipDirectory();
  if (fileSize < kEndSize) return false;
  // The end record lies within the last 64 KiB and its comment; the last one that is
  // consistent counts, and only it is followed, so a file of false signatures costs one try.
  const std::uint64_t tailAt = fileSize - std::min<std::uint64_t>(fileSize, kEndSize + 0xFFFF);
  std::vector<unsigned char> tail(static_cast<std::size_t>(fileSize - tailAt));
  if (!ReadAt(file, tailAt, tail)) return false;
  for (std::size_t at = tail.size() - kEndSize;; --at) {
    const unsigned char* end = tail.data() + at;
    if (HasSignature(end, 5, 6) && Le16(end + 4) == 0 && Le16(end + 6) == 0 &&
        Le16(end + 8) == Le16(end + 10) && at + kEndSize + Le16(end + 20) <= tail.size()) {
      if (ReadFromEnd(file, tailAt + at, end, directory)) return true;
      directory = ZipDirectory();
      return false;
    }
    if (at == 0) return false;
  }
}
