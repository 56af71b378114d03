// Seams until the chooser lists land.
#include "session/chooser_lists.h"

#include "foundation/log_write.h"

namespace {

int NotAvailable(const wchar_t* name) {
  Log(1, L"%s is not available yet.\n", name);
  return CHOOSER_NO_LIST;
}

}  // namespace

int SelectNode(LauncherContext&, bool) { return NotAvailable(L"SelectNode"); }

int SelectNodeGroup(LauncherContext&, bool) { return NotAvailable(L"SelectNodeGroup"); }

int ShowJoinList(LauncherContext&) { return NotAvailable(L"ShowJoinList"); }

int ShowResumeList(LauncherContext&) { return NotAvailable(L"ShowResumeList"); }
