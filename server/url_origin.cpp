// Origins through the HTTP library's own URL parser, so that they match where it connects.
#include "server/url_origin.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL; empty when it has none.
std::string Part(CURLU* url, CURLUPart which, unsigned int flags) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string part(text);
  curl_free(text);
  return part;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string UrlOrigin(const std::string& url) {
  const std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  // Only what the library itself would fetch: no guessed scheme, no scheme it does not know.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  const std::string scheme = Part(parsed.get(), CURLUPART_SCHEME, 0);
  std::string host = Lower(Part(parsed.get(), CURLUPART_HOST, 0));
  const std::string port = Part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (scheme.empty() || host.empty() || port.empty()) return {};
  // A link-local address names a different server on each interface: the zone stays, as the
  // URL writes it. Interface names keep their case.
  const std::string zone = Part(parsed.get(), CURLUPART_ZONEID, 0);
  if (!zone.empty() && host.ends_with(']')) host.insert(host.size() - 1, "%25" + zone);
  return Lower(scheme) + "://" + host + ":" + port;
}

bool IsTransportUpgrade(const std::string& origin, const std::string& target) {
  constexpr std::string_view kPlain = "http://";
  constexpr std::string_view kPlainPort = ":80";
  if (!origin.starts_with(kPlain) || !origin.ends_with(kPlainPort)) return false;
  const std::string host =
      origin.substr(kPlain.size(), origin.size() - kPlain.size() - kPlainPort.size());
  return !host.empty() && target == "https://" + host + ":443";
}
