// How both command-line scans look at the arguments: as UTF-8 texts, an option word matched
// exactly against whole arguments and its value the argument after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Arguments 1 to argc-1 as UTF-8 (a null one as ""); empty when argc is below 2.
std::vector<std::string> ArgsToUtf8(int argc, wchar_t** argv);

// True when some argument equals `option` exactly (case-sensitive, never a prefix).
bool HasOption(const std::vector<std::string>& arguments, std::string_view option);

// The argument after the first one equal to `option`, taken as it stands even when it is an
// option word itself; "" when `option` is absent or last.
std::string GetOptionValue(const std::vector<std::string>& arguments, std::string_view option);
