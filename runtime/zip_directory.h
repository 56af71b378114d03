// A zip's central directory, read apart from libarchive: where the archive begins in its file
// (a script may come first), and each entry's name, size, CRC and local header as the directory
// lists them. Extraction takes names and order from here and libarchive only decodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class InputFile;
}

struct ZipDirectoryEntry {
  std::uint64_t localOffset = 0;  // of its local header, from the archive's first byte
  std::uint64_t size = 0;         // unpacked
  std::uint32_t crc = 0;
  std::uint32_t nameAt = 0;  // its name's bytes in ZipDirectory::names
  std::uint16_t nameLength = 0;
  bool utf8 = false;      // the name is flagged as UTF-8
  bool unixHost = false;  // made on Unix or macOS
};

struct ZipDirectory {
  std::uint64_t archiveStart = 0;          // bytes in the file before the archive
  std::vector<ZipDirectoryEntry> entries;  // in the directory's order
  std::string names;                       // every entry's name as stored, one after another

  std::string_view RawName(const ZipDirectoryEntry& entry) const {
    return std::string_view(names).substr(entry.nameAt, entry.nameLength);
  }
  // The entry's name as UTF-8, "\" as "/" (DecodeZipName).
  std::string Name(const ZipDirectoryEntry& entry) const;
};

// Reads the directory of `file` (`fileSize` bytes): true with `directory` filled, false when
// the file holds no directory that is whole and consistent (libarchive's own reading applies
// then). What it holds is bounded by the directory's size, so by the file's.
bool ReadZipDirectory(platform::InputFile& file, std::uint64_t fileSize, ZipDirectory& directory);

// A stored name as UTF-8: flagged names as UTF-8 (ill-formed bytes as U+FFFD); others as the
// zip format's code page 437, except well-formed UTF-8 made on Unix, as Info-ZIP writes it there
// and unzip reads it. "\" becomes "/".
std::string DecodeZipName(std::string_view raw, bool utf8, bool unixHost);
