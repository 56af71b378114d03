// The server and proxy credentials dialogs shown outside command-line mode.
//
// Until the dialogs land this is a seam: it logs that it is not available, shows nothing and
// returns 2 (cancelled).
#pragma once

// Shows the proxy (`proxyMode`) or server credentials dialog from the module `instance`;
// 1 confirmed (credentials stored in the context), 2 cancelled or closed, -1 message-loop
// failure.
int ShowCredentialsDialog(const void* instance, bool proxyMode);
