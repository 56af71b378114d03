// Launcher package download: the storage it needs, the transfer and its failure text.
#include "session/launcher_package_download.h"

#include "context/launcher_context.h"
#include "context/program_end.h"
#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "runtime/launcher_package.h"
#include "server/credential_masking.h"
#include "server/file_download.h"
#include "server/rest_endpoints.h"
#include "session/package_bounds.h"
#include "session/storage_folders.h"

int DownloadLauncherPackage(LauncherContext& context, bool exitOnFailure) {
  EnsureStorageFolders(context, true, L"Unable to update launcher without Binary Storage folder.");
  const CWString packageName = GetLauncherPackageName(context);
  const CWString url = BuildLauncherPackageUrl(context, packageName);
  const CWString target = context.GetStorageFolder() + packageName;
  long status = 0;
  CWString cause;
  const int result =
      DownloadToFile(url, target, status, PackageDownloadBounds(kLauncherPackageMaxBytes), &cause);
  if (result == 0) return 0;
  // The link's URL may carry a user and password: shown masked unless debugVerbose.
  const CWString shownUrl = UrlForLog(context, url);
  CWString message;
  message.Format(L"Fail to download QOR Launcher package file! [%s, %s] Error code: %d\n", shownUrl,
                 shownUrl, result);
  if (!cause.empty()) message.append(EscapeControls(cause)).append(L"\n");
  // Also in command-line mode, where only "(Failed)" would follow.
  ReportFailure(message);
  if (exitOnFailure) ExitWithCode(result);
  return result;
}
