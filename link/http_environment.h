// The HTTP library's proxy, TLS and identity environment variables, saved under
// "<name>_QORSAVED" and cleared before a command line or link is acted on, so the library never
// reads them; the launcher decides proxies itself. Start-up's first InitHttp comes earlier, so
// the TLS start has already read SSLKEYLOGFILE.
#pragma once

// Copies each non-empty variable of the list to its saved name, then removes it; absent or
// empty variables stay as they are. Nothing ever puts a removed variable back.
void SaveAndClearHttpEnvironment();
