// The trusted-folder rule applied at the points where folders are first used.
#include "context/folder_refusal.h"

#include <set>

#include "context/launcher_context.h"
#include "context/launcher_folder.h"
#include "context/program_end.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/console.h"

void RequireTrustedFolder(const CWString& folder, LinkAtName link) {
  CWString key = folder;
  AddTrailingSeparator(key);
  // Only the owner or root can change a passed folder's owner or mode, so one look suffices.
  static std::set<CWString> passed;
  if (passed.contains(key)) return;
  const FolderVerdict verdict = JudgeLauncherFolder(folder, FolderUse::Use);
  if (verdict.code == platform::kFolderNotTrusted && verdict.fault == platform::FolderFault::Link &&
      link == LinkAtName::Replaced) {
    return;
  }
  if (verdict.code != platform::kFolderNotTrusted) {
    // A folder that cannot be opened is not used either: its use reports its own failure.
    if (verdict.code == 0) passed.insert(key);
    return;
  }
  CWString shown = key.size() > 1 ? key.Left(static_cast<int>(key.size()) - 1) : key;
  CWString text;
  text.Format(L"Refusing to use %s: %s.\n", EscapeControls(shown), verdict.why);
  CWString logFolder = GetLauncherContext().configStorageFolder;
  AddTrailingSeparator(logFolder);
  if (logFolder.starts_with(key)) {
    // The log lies in the refused folder: not even the run's trailer may go there.
    g_LogWrite.level = 0;
  } else {
    Log(1, L"%s", text);
  }
  platform::WriteStderr(CAString(text));
  ExitWithCode(2);
}
