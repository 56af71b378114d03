// Creation of the two storage folders that a run writes to.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Creates the configuration storage folder (owner-only: it holds the log) and then the
// storage folder (installation folder in secure launch, else the binary storage folder,
// owner-only), one level each; an existing folder is fine. A configuration folder that cannot be
// created (no such path or no permission) ends the run with 2 after "Unable to create Config/Log
// directory <folder>\n<message>" in the log and on standard error; the storage folder does so
// only when `needBinaryFolder` ("Unable to access Binary Storage directory ..."). Then the
// configuration folder, and when `needBinaryFolder` the storage folder, must pass
// RequireTrustedFolder. Each of the two that it creates or finds empty (not the installation
// folder) it marks as the launcher's own (runtime/own_folder.h MarkOwnFolder).
void EnsureStorageFolders(LauncherContext& context, bool needBinaryFolder, const CWString& message);

// Creates the loaded runtime manifest's client configuration folder (owner-only), one level; an
// existing folder is fine. One that cannot be created ends the run with 2 after "Unable to
// create qorc Config working directory <folder>\n" in the log and on standard error.
void EnsureClientConfigFolder();
