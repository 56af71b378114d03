// The maintenance switches that turn verbose logging on and off for later runs, through the
// marker file .qorlauncher-verbose in the configuration storage folder.
#pragma once

// Enable: 1 with "Logging already enabled" when the marker exists, else creates it: 0 with
// "Logging enabled", or the errno with "Logging enabled attempt failed (<errno>)". Disable:
// removes it, prints "Logging disabled" either way, 0 or -1. Messages go to standard output.
int SetVerboseLogging(bool enable);
