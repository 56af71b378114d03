// Seam until the endpoint builders land.
#include "server/rest_endpoints.h"

#include "launcher/log_setup.h"

CWString BuildLauncherPackageUrl(LauncherContext&, const CWString&) {
  Log(1, L"%s\n", L"BuildLauncherPackageUrl is not available yet.");
  return CWString();
}
