// Registering the user with the server after a launch request is refused with 403.
//
// Until registration lands this is a seam: it logs that it is not available, sends nothing and
// returns 0 (the refusal stands).
#pragma once

class LauncherContext;

// Registers the command line's user once per run; non-zero when the launch request is to be
// repeated, 0 when the registration has reported why not.
int AutoCreateUser(LauncherContext& context);
