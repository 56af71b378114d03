// The maintenance switches that turn verbose logging on and off for later runs, through the
// marker file .qorlauncher-verbose in the configuration storage folder.
#pragma once

// Enable: 1 with "Logging already enabled" when the marker exists, else creates it: 0 with
// "Logging enabled", or the errno with "Logging enabled attempt failed (<errno>)". Disable:
// removes it, 0 with "Logging disabled", or "Logging already disabled" when there was none;
// -1 when it is still there (the cause on standard error). Messages go to standard output.
int SetVerboseLogging(bool enable);
