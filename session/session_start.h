// Making the runtime of a launch ready and handing over to the client start, and the two
// secure-mode checks that the secure extraction also runs.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Downloads, checks and extracts the runtime (secure launch: only checks the installation
// folder's), then starts the client; ends the process on every failure and on success,
// returning only for a web-client preference or a secure-launch mode it does not know. A runtime
// name RuntimeNameRefusal refuses ends the run with 87 before any file or request.
void StartSession(LauncherContext& context);

// The manifest at `manifestPath`: 0 present and valid, 2 missing, 13 not loadable or not
// valid; `message` set for 2 and 13. Ends the run with 2 first when the storage folder fails
// RequireTrustedFolder.
int LoadAndValidateRuntimeXml(const CWString& manifestPath, CWString& message);

// The loaded manifest's package and files: 0 valid, 2 package missing, 13 not valid;
// `message` set for 2 and 13.
int ValidateRuntimeZipAndFiles(CWString& message);
