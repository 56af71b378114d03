// Hides secrets in command-line arguments before they are logged.
#pragma once

#include <vector>

#include "foundation/wide_string.h"

class LauncherContext;

// The arguments as the log may show them, their control characters escaped. Unless the
// context's debugVerbose: the value after -password, -keyauth, -headerauth and
// -proxyheaderauth becomes 20 asterisks; the value after -launcherproxyurl and -proxyurl is
// masked as MaskUrlValue masks one whole URL; every other argument is shown as LinkForLog shows
// it, with URL passwords masked as MaskUrlPassword masks them. Each argument is masked alone,
// before the line is joined.
std::vector<CWString> MaskArgumentsForLog(const LauncherContext& context,
                                          const std::vector<CWString>& arguments);
