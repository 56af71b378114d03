// A zip's central directory, read apart from libarchive: where the archive begins in its file
// (a script may come first), and each entry's name, kind, sizes, CRC and local header as the
// directory lists them. It is the one account of what a zip holds: extraction writes what it
// lists, each from the local header it names, and libarchive only decodes that entry's data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class InputFile;
}

struct ZipDirectoryEntry {
  std::uint64_t localOffset = 0;  // of its local header, from the archive's first byte
  std::uint64_t size = 0;         // unpacked
  std::uint64_t packedSize = 0;   // compressed, as stored after the local header
  std::uint32_t crc = 0;
  std::uint32_t nameAt = 0;      // its name's bytes in ZipDirectory::names
  std::uint32_t attributes = 0;  // external: a Unix mode in the upper half when made on Unix
  std::uint16_t nameLength = 0;
  std::uint16_t flags = 0;   // general purpose: 1 encrypted, 0x800 UTF-8 name
  std::uint16_t method = 0;  // of compression
  bool utf8 = false;         // the name in `names` is UTF-8: flagged, or a Unicode Path field's
  bool unixHost = false;     // made on Unix or macOS: `attributes` carries a mode
};

struct ZipDirectory {
  enum class Kind { File, Folder, Other };  // Other: a link, device, FIFO or socket

  std::uint64_t archiveStart = 0;          // bytes in the file before the archive
  std::uint64_t offset = 0;                // of the directory itself, from the archive's start
  std::uint64_t declaredCount = 0;         // entries the end record announces
  std::uint64_t commentMissing = 0;        // bytes of the announced comment past the file's end
  std::vector<ZipDirectoryEntry> entries;  // in the directory's order
  std::string names;                       // every entry's name, one after another

  std::string_view RawName(const ZipDirectoryEntry& entry) const {
    return std::string_view(names).substr(entry.nameAt, entry.nameLength);
  }
  // The entry's name as UTF-8, "\" as "/" (DecodeZipName).
  std::string Name(const ZipDirectoryEntry& entry) const;
  // What the entry is, by its mode when made on Unix, else by a final "/" or the DOS folder bit.
  Kind KindOf(const ZipDirectoryEntry& entry) const;
  // Whether a Unix mode marks the file executable.
  static bool Executable(const ZipDirectoryEntry& entry);
};

enum class ZipDirectoryRead {
  Read,         // `directory` filled
  NoEndRecord,  // the file holds no end record: there is no directory to follow
  Refused,      // an end record lies there, but its directory is not whole and consistent
};

// Reads the directory of `file` (`fileSize` bytes), found from the last end record signature
// within the last 64 KiB and its comment, even one whose comment runs past the file; a refusal
// says why in `cause`. A wrong entry count alone is
// tolerated (`declaredCount` keeps it): the records are read by the directory's size. What it
// holds is bounded by the directory's size, so by the file's.
ZipDirectoryRead ReadZipDirectory(platform::InputFile& file, std::uint64_t fileSize,
                                  ZipDirectory& directory, std::string& cause);

// The directory a walk over the local headers reaches at `from` (where the walk ended, or the
// garbage before the directory's first signature), in a zip whose end record lies too far before
// the file's end to be found from it: true with `directory` when its records are followed by an
// end record (a zip64 one and its locator first) that describes this very directory.
bool ReadZipDirectoryFrom(platform::InputFile& file, std::uint64_t fileSize, std::uint64_t from,
                          ZipDirectory& directory);
// Whether an end record signature lies anywhere in the file: without one no walk can reach a
// whole directory.
bool HoldsEndRecordSignature(platform::InputFile& file, std::uint64_t fileSize);

// The name an Info-ZIP Unicode Path extra field (0x7075) in `extra` gives for the stored name
// `raw`: true with `name` (UTF-8) when the field is there and its CRC is that of `raw`.
bool UnicodePathName(std::span<const unsigned char> extra, std::string_view raw, std::string& name);
