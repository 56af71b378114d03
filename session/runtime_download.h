// The ordinary road of a session start: the runtime's manifest and package downloaded when
// missing or failing their checks, the package extracted, the client started.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Makes the runtime of `manifestPath` (in the binary storage folder) ready and starts its client,
// holding the runtime's storage lock until then; ends the process on every outcome.
// The manifest and the zip are each downloaded at most once. A manifest still failing its check
// ends the run with 5, unless it is unsigned and the user trusts it (AskToTrustOldManifest).
// Files failing their check after extraction are removed and extracted once more; failing again
// ends the run with 13.
[[noreturn]] void PrepareRuntimeAndStartClient(LauncherContext& context,
                                               const CWString& manifestPath);
