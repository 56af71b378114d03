// Verbose marker switches; until the log file lands they change nothing.
#include "launcher/verbose_logging.h"

#include "launcher/log_setup.h"

int SetVerboseLogging(bool enable) {
  Log(1, L"%s\n", L"SetVerboseLogging is not available yet.");
  return enable ? 38 : -1;
}
