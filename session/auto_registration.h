// Registering the user with the server after a launch request is refused with 403: one JSON
// login request with -fullname and -email, at most once a run.
#pragma once

class LauncherContext;

// Registers the command line's user once per run: 1 when the server answered with a login of
// at least two characters (the launch request is repeated), else 0 after reporting why.
int AutoCreateUser(LauncherContext& context);
