// Releases what one REST request on the context's handle holds, once, whichever road ends it.
#pragma once

#include <curl/curl.h>

#include "context/launcher_context.h"

// Owns a request's header list; on Release or destruction frees the proxy header list, resets
// the handle's options and frees the list.
class RequestScope {
 public:
  explicit RequestScope(LauncherContext& context) : context_(context) {}
  ~RequestScope() { Release(); }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

  // Takes `headers` to free with the request.
  void Hold(curl_slist* headers) { headers_ = headers; }
  // Releases the request now; later calls do nothing.
  void Release() {
    if (released_) return;
    released_ = true;
    context_.FreeProxyHeaderList();
    if (context_.httpHandle != nullptr) curl_easy_reset(context_.httpHandle);
    curl_slist_free_all(headers_);
    headers_ = nullptr;
  }

 private:
  LauncherContext& context_;
  curl_slist* headers_ = nullptr;
  bool released_ = false;
};
