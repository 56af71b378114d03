// The ordinary road of a session start: the runtime's manifest and package downloaded when
// missing or failing their checks, the package extracted, the client started.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Makes the runtime of `manifestPath` (in the binary storage folder) ready, holding the
// runtime's storage lock meanwhile, and starts its client; ends the process on every outcome.
[[noreturn]] void PrepareRuntimeAndStartClient(LauncherContext& context,
                                               const CWString& manifestPath);
