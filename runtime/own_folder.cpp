// The marker of the launcher's own folders.
#include "runtime/own_folder.h"

#include <string_view>

#include "foundation/environment_helpers.h"
#include "platform/file_removal.h"
#include "platform/folder_listing.h"
#include "platform/folder_trust.h"

namespace {

// What the marker says to whoever finds it.
constexpr std::string_view kMarkerText =
    "The Velantis client launcher keeps its files in this folder: its cache cleanup may remove "
    "what its rules match here.\n";

// Adds a separator only when the folder lacks one, so "C:\a" and "C:\a\" both give "C:\a\"
// followed by the marker name.
CWString MarkerPath(const CWString& folder) {
  CWString path = folder;
  AddTrailingSeparator(path);
  return path + kOwnFolderMarker;
}

// Lists only the top level. A listing that fails or leaves entries out counts as not empty, so
// such a folder stays unmarked.
bool HoldsNothing(const CWString& folder) {
  platform::FolderListing listing;
  return platform::ListFolder(folder, false, listing) == 0 && listing.entries.empty() &&
         listing.leftOut == 0;
}

}  // namespace

void MarkOwnFolder(const CWString& folder, int created) {
  // Goes on only for a new folder (0), or one that already existed (183) and holds nothing. Any
  // other code, or an existing folder with even one entry, returns unmarked.
  if (created != 0 && (created != 183 || !HoldsNothing(folder))) return;
  // A folder another user could change is never the launcher's: its runs refuse it anyway.
  const FolderVerdict verdict = JudgeLauncherFolder(folder, FolderUse::Use);
  // A non-zero verdict refuses. The default folder is compared by identity rather than by path, so
  // it never gets a marker under another spelling.
  if (verdict.code != 0 || verdict.identity == platform::IdentityOfFolder(DefaultStorageFolder())) {
    return;
  }
  platform::CreateFileInFolder(folder, verdict.identity, kOwnFolderMarker, kMarkerText);
}

int RemoveOwnFolderIfEmpty(const CWString& folder) {
  platform::FolderListing listing;
  // The listing includes subfolders. The marker is removed only when it is the sole entry, is a
  // regular file and nothing was left out; a folder that happens to bear the marker's name is
  // kept.
  if (platform::ListFolder(folder, true, listing) == 0 && listing.leftOut == 0 &&
      listing.entries.size() == 1 && listing.entries.front().name == kOwnFolderMarker &&
      listing.entries.front().kind == platform::EntryKind::File) {
    platform::RemoveFile(MarkerPath(folder));
  }
  // If the marker's removal failed, the folder is not empty, and this call's code reports that.
  return platform::RemoveEmptyFolder(folder);
}
