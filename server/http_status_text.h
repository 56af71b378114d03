// Fixed explanations of HTTP error statuses for the requesters' failure messages.
#pragma once

#include "foundation/wide_string.h"

// The explanation of `code` (400-417 but 409, 500-505), or an empty text for any other code.
CWString HttpStatusText(int code);
