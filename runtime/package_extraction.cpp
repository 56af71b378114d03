// Seam until extraction lands.
#include "runtime/package_extraction.h"

#include "launcher/log_setup.h"

int SecureExtract(LauncherContext&, CWString& message) {
  message.clear();
  Log(1, L"%s\n", L"SecureExtract is not available yet.");
  return -1;
}

void DeployRuntimePackage(LauncherContext&) {
  Log(1, L"%s\n", L"DeployRuntimePackage is not available yet.");
}
