// Hides secrets in command-line arguments before they are logged.
#pragma once

#include <vector>

#include "foundation/wide_string.h"

// The arguments as the log may show them. Unless `debugVerbose`: the value after -password,
// -keyauth, -headerauth and -proxyheaderauth becomes 20 asterisks; every other argument gets
// MaskLinkSecrets, and the password of any "scheme://user:password@" one asterisk per
// character.
std::vector<CWString> MaskArgumentsForLog(const std::vector<CWString>& arguments,
                                          bool debugVerbose);
