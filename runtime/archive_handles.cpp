// The libarchive deleters of runtime/archive_handles.h.
#include "runtime/archive_handles.h"

#include <archive.h>
#include <archive_entry.h>

// unique_ptr calls these deleters only for a non-null pointer; archive_read_free also closes a
// reader that is still open.
void ArchiveReadFree::operator()(archive* reader) const { archive_read_free(reader); }

// archive_write_free likewise closes a still-open writer before freeing it.
void ArchiveWriteFree::operator()(archive* writer) const { archive_write_free(writer); }

void ArchiveEntryFree::operator()(archive_entry* entry) const { archive_entry_free(entry); }
