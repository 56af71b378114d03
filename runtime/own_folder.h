// Which storage and configuration folders are the launcher's own, the only folders the cache
// cleanup removes anything from: the default folder, and a folder holding the marker file that
// the launcher leaves in a folder it created or found empty (or an administrator put there).
#pragma once

#include "foundation/wide_string.h"

// The name of the default folder below the profile folder, and of the configuration folder
// below its base.
inline constexpr wchar_t kWebCacheFolderName[] = L".qorc-webcache";

// The marker file. Its name matches none of the cleanup's rules, so the cleanup keeps it.
inline constexpr wchar_t kOwnFolderMarker[] = L".velantis-launcher-folder";

// The profile folder's ".qorc-webcache", the storage and configuration folder when no setting
// names another; no trailing "/".
CWString DefaultStorageFolder();

// True when `folder` (links resolved) is the default folder, or holds the marker as a regular
// file (a link at its name does not count).
bool IsOwnFolder(const CWString& folder);

// After creating `folder` with platform::CreateFolder's `created` result: marks the folder as
// the launcher's own when it was created (0) or already existed (183) holding nothing, and no
// other user can change it (platform::FolderTrustProblem). The
// default folder is the launcher's without a marker. The marker is made exclusively, never
// through a link; a folder it cannot be written to stays unmarked, and the cleanup refuses it.
void MarkOwnFolder(const CWString& folder, int created);

// Removes `folder` when it holds nothing but the marker, marker and all; else as
// platform::RemoveEmptyFolder. The code of the folder's removal.
int RemoveOwnFolderIfEmpty(const CWString& folder);
