// Shell Folders fallback; answers as a store without that key until the registry lands.
#include "foundation/shell_folders.h"

int ReadShellFolderValue(bool, const CWString&, CWString& out) {
  out.clear();
  return 2;
}
