// The one quoting of an argument for a child's command line, undone by SplitArgumentText.
#pragma once

#include <string_view>

#include "foundation/wide_string.h"

// The argument as the C-runtime split gives it back: as it stands when it is not empty and
// holds no blank, tab or double quote, else in double quotes with quotes and the backslashes
// before them escaped. The hand-overs to another launcher and the pre-scan's rejoin write with it.
CWString QuoteArgument(std::wstring_view argument);
