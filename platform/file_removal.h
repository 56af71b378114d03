// Removing files and emptied folders, moving a file aside without replacing anything, and the
// record of files left for removal by hand. Each call first consults the injected faults of
// platform/file_faults.h: a matching rule fails the call with its code and changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Removes the file at `path`; a link is removed itself, never what it names. Open and read-only
// files are removed too. 0, 2 missing, 3 a missing folder on the way, 5 no access, a read-only
// file system or a folder at the name, 32 busy, else the errno table's code. Fault op "remove".
int RemoveFile(std::wstring_view path);

// Adds owner write to the file or folder `path` when it lacks it, never through a link: 0, 5 for
// a link at the name or no permission, 2, 3, else the errno table's code.
int ClearReadOnly(std::wstring_view path);

// Removes the empty folder `path`: 0, 145 not empty, 2 missing, 3 a missing folder on the way or
// not a folder, 5 no access, 32 busy (a mount point). Fault op "rmdir".
int RemoveEmptyFolder(std::wstring_view path);

// Renames `from` to `to` only when nothing is at `to`, never by copying: 0, 183 `to` is taken,
// 17 another file system, 2 `from` missing, 3, 5, 87 a file system that cannot refuse to
// replace. Fault op "rename", matched by `from`.
int RenameNoReplace(std::wstring_view from, std::wstring_view to);

// Renames `from` to `to` with rename(2), so a folder takes the place of a missing or empty
// folder at once, never of one with entries: 0, 145 a folder with entries at `to`, 2 `from`
// missing, 3 a missing folder on the way or a folder onto a file, 5, 17 another file system,
// else the errno table's code. Fault op "rename", matched by `from`.
int RenameOver(std::wstring_view from, std::wstring_view to);

// Appends the absolute `path` as UTF-8 and a NUL, in one write, to "qorlauncher/pending-removals"
// in the LocalAppData folder (the folders made 0700 as needed, the file 0600). Nothing reads the
// record: Linux has no hook that runs at restart, so the files it names wait for removal by
// hand. 0; 87 for a path that is not absolute or holds NUL; 3 when the folder cannot be found or
// made; else the code of the write.
int ScheduleRemovalAtRestart(std::wstring_view path);

// The record ScheduleRemovalAtRestart appends to; "" when the LocalAppData folder is unknown.
std::wstring RemovalRecordPath();

}  // namespace platform
