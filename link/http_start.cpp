// The HTTP library's global start, the transfer handle and the HTTPS settings read with it.
#include "link/http_start.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "context/launcher_context.h"
#include "link/install_settings.h"
#include "platform/console.h"
#include "server/tls_backend.h"

bool InitHttp(LauncherContext& context, bool skipGlobalInit) {
  if (!skipGlobalInit) {
    InitTlsBackend();
    // A failing start is not checked: the handle creation below reports it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    context.httpInitialised = true;
  }
  context.requestBody = HttpRequestBody();
  context.reply = HttpReplyBuffer();
  context.stderrFile = stderr;
  std::memset(context.errorBuffer, 0, sizeof(context.errorBuffer));

  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    platform::WriteStderr("Error: Failed to Initialize libcurl.\n");
    return false;
  }
  // The earlier handle is not used again, but stays alive as long as the context.
  context.httpHandles.emplace_back(handle);
  context.httpHandle = handle;

  context.httpsDefault = (ReadLauncherDword("QORLAUNCHER_HTTPSDEFAULT", 1) & 0xFF) != 0;
  context.allowLegacyRenegotiation =
      static_cast<std::int32_t>(ReadLauncherDword("QORAllowLegacyRenegotiation", 0)) > 0;
  return true;
}
