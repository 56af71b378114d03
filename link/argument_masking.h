// Hides secrets in command-line arguments before they are logged.
#pragma once

#include <vector>

#include "foundation/wide_string.h"

class LauncherContext;

// The arguments as the log may show them, their control characters escaped. Unless the
// context's debugVerbose: the value after -password, -keyauth, -headerauth and
// -proxyheaderauth becomes 20 asterisks; every other argument is shown as LinkForLog shows it,
// with URL passwords masked as MaskUrlPassword masks them.
std::vector<CWString> MaskArgumentsForLog(const LauncherContext& context,
                                          const std::vector<CWString>& arguments);
