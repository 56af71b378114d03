// Seams until the session start lands.
#include "session/session_start.h"

#include "launcher/log_setup.h"
#include "launcher/program_end.h"

void StartSession(LauncherContext&) {
  Log(1, L"%s\n", L"StartSession is not available yet.");
  ExitWithCode(2);
}

int LoadAndValidateRuntimeXml(const CWString&, CWString& message) {
  message.clear();
  Log(1, L"%s\n", L"LoadAndValidateRuntimeXml is not available yet.");
  return 2;
}

int ValidateRuntimeZipAndFiles(CWString& message) {
  message.clear();
  Log(1, L"%s\n", L"ValidateRuntimeZipAndFiles is not available yet.");
  return 2;
}
