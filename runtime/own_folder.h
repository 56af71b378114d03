// Which storage and configuration folders are the launcher's own, the only folders the cache
// cleanup removes anything from: the default folder, and a folder holding the marker file that
// the launcher leaves in a folder it created or found empty (or an administrator put there),
// each as context/launcher_folder.h judges it.
#pragma once

#include "context/launcher_folder.h"
#include "foundation/wide_string.h"

// After creating `folder` with platform::CreateFolder's `created` result: marks the folder as
// the launcher's own when it was created (0) or already existed (183) holding nothing, and it
// passes the launcher's folder rule for a use (a real folder no other user can change). The
// default folder is the launcher's without a marker. The marker is made exclusively in the
// folder judged, never through a link; a folder it cannot be written to stays unmarked, and the
// cleanup refuses it.
void MarkOwnFolder(const CWString& folder, int created);

// Removes `folder` when it holds nothing but the marker, marker and all; else as
// platform::RemoveEmptyFolder. The code of the folder's removal.
int RemoveOwnFolderIfEmpty(const CWString& folder);
