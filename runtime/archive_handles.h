// Owning pointers for libarchive's readers, writers and entries; the deleters are out of line
// so that holding one does not pull in libarchive's headers.
#pragma once

#include <memory>

struct archive;
struct archive_entry;

struct ArchiveReadFree {
  void operator()(archive* reader) const;
};
struct ArchiveWriteFree {
  void operator()(archive* writer) const;
};
struct ArchiveEntryFree {
  void operator()(archive_entry* entry) const;
};

using ArchiveReadPtr = std::unique_ptr<archive, ArchiveReadFree>;
using ArchiveWritePtr = std::unique_ptr<archive, ArchiveWriteFree>;
using ArchiveEntryPtr = std::unique_ptr<archive_entry, ArchiveEntryFree>;
