// Extraction of runtime and launcher packages into the cache.
//
// Until extraction lands SecureExtract is a seam: it logs that it is not available, extracts
// nothing and returns -1 with an empty message.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Extracts the loaded runtime manifest's package (kept files are not overwritten); 0 on
// success, else the zip reader's error code with `message` filled.
int SecureExtract(LauncherContext& context, CWString& message);
