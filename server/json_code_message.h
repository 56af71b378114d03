// The "code" and "message" members of the server's JSON error replies.
#pragma once

#include <cjson/cJSON.h>

#include "foundation/wide_string.h"

// The int value of the first top-level member named "code" (any case) when it is a number,
// else 0; when the very next member is named "message" (any case), `message` receives its
// text (empty when it is not a string). Without a "code" member `message` is left unchanged.
int ReadJsonCodeMessage(const cJSON* object, CWString& message);
