// Loaded-module check; until it lands the module list counts as unreadable.
#include "launcher/module_check.h"

bool CheckLoadedDllLocations(const CPropertyPairsPlusFolders&, const CWString&,
                             CWString& offending) {
  offending.clear();
  return false;
}
