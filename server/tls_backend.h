// TLS library start-up, run once per process just before the HTTP library's global initialisation.
#pragma once

// Loads the TLS library with the "velantis" configuration name and, when SSLKEYLOGFILE names a
// file and none is open yet, opens that key-log file for appending, unbuffered; always gives 1.
int InitTlsBackend();
