// The server port a launch link or a command line leaves unsaid.
#pragma once

class LauncherContext;

// When serverPort is empty or reads as a decimal number of zero or less: "443" for a
// serverScheme of exactly "https" (an "HTTPS" gets 80), then "80" when it is still empty or
// reads as zero. True when the port was looked at this way.
bool ApplyDefaultServerPort(LauncherContext& context);
