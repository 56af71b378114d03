// The launcher's folder rule with the reason a refusal gives.
#include "context/launcher_folder.h"

#include "foundation/control_escaping.h"
#include "foundation/environment_helpers.h"

namespace {

// Builds the reason phrase from the judgement's fault alone. FolderFault::None yields an empty
// string.
CWString Why(const platform::FolderJudgement& judgement) {
  using platform::FolderFault;
  CWString text;
  switch (judgement.fault) {
    case FolderFault::Link:
      return text.Format(
          L"it is a link to %s, not a folder of its own (to keep the files elsewhere, remove the "
          L"link and set BinaryStorageFolder to that folder)",
          EscapeControls(judgement.linkTarget));
    case FolderFault::Owner:
      return text.Format(L"it is owned by another user (uid %u)", judgement.owner);
    case FolderFault::Mode:
      // Bit 02 is the others-write bit and takes precedence. Mode 0777 reads "others", while 0775
      // reads "its group (mode 0775)". The mode is printed as four octal digits.
      return text.Format(L"it is writable by %s (mode %04o)",
                         (judgement.mode & 02) != 0 ? L"others" : L"its group", judgement.mode);
    case FolderFault::MarkerMissing:
      return CWString(L"it is not marked as the launcher's own (no ") + kOwnFolderMarker +
             L" file in it)";
    case FolderFault::MarkerNotFile:
      return CWString(L"its ") + kOwnFolderMarker + L" is not a regular file";
    case FolderFault::MarkerOwner:
      return text.Format(L"its %s file is owned by another user (uid %u)", kOwnFolderMarker,
                         judgement.owner);
    case FolderFault::None:
      break;
  }
  return {};
}

}  // namespace

CWString DefaultStorageFolder() { return GetUserProfileFolder() + kWebCacheFolderName; }

FolderVerdict JudgeLauncherFolder(const CWString& folder, FolderUse use) {
  // Only Clean passes the marker name and the default folder, so the default folder is exempt from
  // the marker check. A Use judgement never looks for a marker.
  const platform::FolderJudgement judgement =
      use == FolderUse::Clean
          ? platform::JudgeFolder(folder, kOwnFolderMarker, DefaultStorageFolder())
          : platform::JudgeFolder(folder);
  // The reason is computed for every verdict. It is empty unless JudgeFolder reported a fault.
  return {judgement.code, judgement.fault, Why(judgement), judgement.identity};
}
