// The window back ends' reports, written to the log.
#include "ui/window_log.h"

#include <string>

#include "foundation/log_write.h"
#include "platform/ui.h"

namespace {

void ReportToLog(int level, std::wstring_view text) { Log(level, L"%s", std::wstring(text)); }

}  // namespace

void ConnectWindowLog() { platform::SetUiReporter(ReportToLog); }
