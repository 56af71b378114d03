// Benchmark child: downloads a launcher package with the launcher's own code and unpacks it,
// as the self-update step does. Arguments: package URL, storage folder (ending with "/").
#include <curl/curl.h>

#include <clocale>
#include <cstdio>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "platform/text.h"
#include "runtime/launcher_package.h"
#include "runtime/package_extraction.h"
#include "server/file_download.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qor_bench_fetch <url> <storage folder/>\n", stderr);
    return 87;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
  LauncherContext& context = GetLauncherContext();
  const CWString storage(platform::DecodeUtf8(argv[2]));
  context.binaryStorageFolder = storage;
  context.launcherPlatform = L"linux-x64";
  VersionNumber version;
  version.Parse(L"12.5.4.9877");
  context.requiredLauncherVersion = version;
  g_LogWrite.path = storage + L"qorlauncher.log";

  curl_global_init(CURL_GLOBAL_DEFAULT);
  context.httpHandle = curl_easy_init();
  long status = 0;
  const int result = DownloadToFile(CWString(platform::DecodeUtf8(argv[1])),
                                    storage + GetLauncherPackageName(context), status);
  if (result != 0) return result;
  UnzipLauncherPackage(context);
  curl_easy_cleanup(context.httpHandle);
  curl_global_cleanup();
  return 0;
}
