// Seams until the chooser lists land.
#include "session/chooser_lists.h"

#include "foundation/log_write.h"

namespace {

int NotAvailable(const wchar_t* name, int result = CHOOSER_NO_LIST) {
  Log(1, L"%s is not available yet.\n", name);
  return result;
}

}  // namespace

int SelectNode(LauncherContext&, bool) { return NotAvailable(L"SelectNode", CHOOSER_LIST_FAILED); }

int SelectNodeGroup(LauncherContext&, bool) {
  return NotAvailable(L"SelectNodeGroup", CHOOSER_LIST_FAILED);
}

int ShowJoinList(LauncherContext&) { return NotAvailable(L"ShowJoinList"); }

int ShowResumeList(LauncherContext&) { return NotAvailable(L"ShowResumeList"); }

int ShowReuseList(LauncherContext&, const cJSON*) { return NotAvailable(L"ShowReuseList"); }

int ParseSessionRow(const cJSON*, int, SessionRow&) { return NotAvailable(L"ParseSessionRow", -1); }
