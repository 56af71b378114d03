// The one rule for a folder the launcher keeps its files in, applied alike when a folder is
// marked as the launcher's own, when a launch uses it and when the cache cleanup cleans it.
#pragma once

#include "foundation/wide_string.h"
#include "platform/folder_trust.h"

// The name of the default folder below the profile folder, and of the configuration folder
// below its base.
inline constexpr wchar_t kWebCacheFolderName[] = L".qorc-webcache";

// The marker file of the launcher's own folders. Its name matches none of the cleanup's rules,
// so the cleanup keeps it.
inline constexpr wchar_t kOwnFolderMarker[] = L".velantis-launcher-folder";

// The profile folder's ".qorc-webcache", the storage and configuration folder when no setting
// names another; no trailing "/".
CWString DefaultStorageFolder();

// What the folder is judged for: a launch reading or writing there (and the marking), or the
// cleanup removing what its rules match, which needs the launcher's own folder.
enum class FolderUse { Use, Clean };

struct FolderVerdict {
  int code = 0;  // as platform::JudgeFolder: 0, platform::kFolderNotTrusted, or the opening's error
  platform::FolderFault fault = platform::FolderFault::None;
  CWString why;  // for kFolderNotTrusted: "it is a link to ...", "it is owned by ..." ...
  platform::FolderIdentity identity;  // the folder judged
};

// Judges the folder `folder` names as opened (platform::JudgeFolder): a real folder (its own
// name not a link), the running user's or root's, writable by neither its group nor others;
// for Clean also holding kOwnFolderMarker as a regular file of the user's or root's, unless it
// is the default folder.
FolderVerdict JudgeLauncherFolder(const CWString& folder, FolderUse use);
