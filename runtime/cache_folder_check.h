// Which folders the cache cleanup may clean. Its rules (zips no manifest claims, names holding
// "qorlauncher", file-less "qorc-" folders ...) are safe only in a folder of the launcher's own,
// never in one that is or holds a folder where the user keeps files.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/wide_string.h"

// A folder of the user's or the system's, with what messages call it.
struct UserFolder {
  std::wstring what;  // "the home folder", "the Documents folder" ...
  std::wstring path;  // absolute, links resolved where it exists
};

// The running user's home, XDG user folders (desktop, documents, download, music, pictures,
// public share, templates, videos), configuration, data and temporary folders, and the system's
// program folders.
std::vector<UserFolder> RunningUsersFolders();

// `path` with its links and "."/".." resolved where it exists, else as written; no trailing "/".
std::wstring ResolvedOrAsWritten(std::wstring_view path);

// Why the cleanup must leave the resolved `folder`: "it is the root folder", "it is <what>" or
// "it holds <what> (<path>)"; "" when its place allows a cleanup. Whole components are
// compared exactly, as the file system names them. Only a folder of the launcher's own
// (runtime/own_folder.h) may then be cleaned.
CWString CleanupFolderRefusal(std::wstring_view folder, std::span<const UserFolder> userFolders);
