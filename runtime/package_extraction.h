// Extraction of runtime and launcher packages into the cache.
//
// Until extraction lands SecureExtract and DeployRuntimePackage are seams: each logs that it is
// not available and extracts nothing; SecureExtract returns -1 with an empty message.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Extracts the loaded runtime manifest's package (kept files are not overwritten); 0 on
// success, else the zip reader's error code with `message` filled.
int SecureExtract(LauncherContext& context, CWString& message);

// Extracts the loaded runtime manifest's package into its cache folder, keeping files that
// exist; ends the run with 2 when the zip cannot be opened, returns after any other outcome.
void DeployRuntimePackage(LauncherContext& context);
