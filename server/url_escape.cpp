// The library's URL escape on the UTF-8 form of a text.
#include "server/url_escape.h"

#include <climits>
#include <memory>
#include <string>

namespace {

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

}  // namespace

std::optional<CWString> EscapeUrlText(CURL* handle, const CWString& text) {
  const std::string utf8 = WideToUtf8(text);
  if (utf8.size() > INT_MAX) return std::nullopt;
  const std::unique_ptr<char, CurlFree> escaped(
      curl_easy_escape(handle, utf8.data(), static_cast<int>(utf8.size())));
  if (!escaped) return std::nullopt;
  return CWString(Utf8ToWide(escaped.get()));
}
