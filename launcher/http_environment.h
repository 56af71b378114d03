// The HTTP library's proxy and TLS environment variables, saved under "<name>_QORSAVED" and
// cleared before a command line or link is acted on, so the library never reads them.
//
// Until the HTTP start lands this is a seam: it logs that it is not available and changes
// nothing.
#pragma once

// Copies each non-empty variable of the list to its saved name, then removes it.
void SaveAndClearHttpEnvironment();
