// Extraction of runtime and launcher packages into their cache folders: runtime packages keep
// files that exist, launcher packages replace them.
#pragma once

#include <string>

#include "foundation/wide_string.h"

class LauncherContext;
class ZipReader;
struct ZipEntryInfo;

// Extracts the loaded runtime manifest's package (kept files are not overwritten); 0 on
// success, else the zip reader's error code with `message` filled. A cache folder another user
// could change ends the run with 2 first (RequireTrustedFolder), as in the two below.
int SecureExtract(LauncherContext& context, CWString& message);

// Extracts the loaded runtime manifest's package into its cache folder, keeping files that
// exist; ends the run with 2 when the zip cannot be opened, returns after any other outcome.
void DeployRuntimePackage(LauncherContext& context);

// Extracts the required launcher version's package into its cache folder, replacing files;
// ends the run with 2 on any failure.
void UnzipLauncherPackage(LauncherContext& context);

// Logs "Extracting: <name>" at level 10; 0.
int ExtractProgressCallback(ZipReader* reader, void* userData, const ZipEntryInfo& entry,
                            const std::string& targetPath);

// Logs "(skipping file) <target>" at level 10; -107, so the existing file is kept.
int ExtractSkipCallback(ZipReader* reader, void* userData, const ZipEntryInfo& entry,
                        const std::string& targetPath);
