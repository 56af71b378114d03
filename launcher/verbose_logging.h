// The maintenance switches that turn verbose logging on and off for later runs.
//
// Until the log file lands the marker is never created or removed: enabling returns ENOSYS (38),
// disabling -1.
#pragma once

// Creates (enable) or removes (disable) the verbose marker file; returns the exit code.
int SetVerboseLogging(bool enable);
