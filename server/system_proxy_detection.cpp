// System proxy discovery over the platform's proxy sessions; nothing is logged here.
#include "server/system_proxy_detection.h"

#include "foundation/wide_string.h"

namespace {

constexpr size_t kMaxSettingText = 255;
constexpr size_t kMaxBypassPattern = 127;

// Only ASCII letters are folded; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A setting as narrow text of at most 255 bytes.
std::string Narrow(const std::wstring& text) {
  std::string narrow = WideToUtf8(text);
  if (narrow.size() > kMaxSettingText) narrow.resize(kMaxSettingText);
  return narrow;
}

// One trailing "/" goes; the slashes of a bare "scheme://" (as "direct://") stay, or the
// scheme could no longer be read.
void DropTrailingSlash(std::string& text) {
  if (!text.empty() && text.back() == '/' && !text.ends_with("://")) text.pop_back();
}

void Limit(std::string& text) {
  if (text.size() > kMaxSystemProxyAnswer) text.resize(kMaxSystemProxyAnswer);
}

// The URL cut to scheme://host[:port], its host part and its scheme.
struct WorkUrl {
  std::string text;
  std::string hostPart;
  std::string scheme;
  bool hasSchemeMark = false;
};

WorkUrl MakeWorkUrl(const std::string& url) {
  WorkUrl work;
  // The URL is capped at kMaxSystemProxyAnswer bytes before it is parsed.
  work.text = url.substr(0, kMaxSystemProxyAnswer);
  const size_t mark = work.text.find("://");
  work.hasSchemeMark = mark != std::string::npos;
  if (work.hasSchemeMark) {
    std::string rest = work.text.substr(mark + 3);
    for (const char stop : {'/', '?', '&', '#'}) rest = rest.substr(0, rest.find(stop));
    work.text.resize(mark + 3);
    work.text += rest;
    work.hostPart = rest;
  } else {
    work.hostPart = work.text;
  }
  // Without "://" the scheme is whatever precedes the first colon, so "host:80" gives scheme
  // "host".
  const size_t colon = work.text.find(':');
  if (colon != std::string::npos) work.scheme = work.text.substr(0, colon);
  return work;
}

// The answer of a successful discovery: the first proxy of the list, with the work URL's
// scheme when it has none of its own.
std::string DiscoveredProxy(const std::string& proxies, const WorkUrl& work) {
  std::string text = proxies.substr(0, kMaxSettingText);
  std::string result = (text.find("://") != std::string::npos || !work.hasSchemeMark)
                           ? text
                           : work.scheme + "://" + text;
  result = result.substr(0, result.find(';'));
  DropTrailingSlash(result);
  return result;
}

bool Bypassed(const std::wstring& bypass, const std::string& hostPart) {
  const std::string list = Narrow(bypass);
  size_t start = 0;
  // Using "<=" also tries the empty item after a trailing ";" (or an empty list); an empty pattern
  // matches only an empty host.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (MatchBypassPattern(list.substr(start, end - start), hostPart) == 1) return true;
    start = end + 1;
  }
  return false;
}

// The static proxy: a per-scheme list gives the entry named exactly by the URL's scheme.
int StaticProxy(const std::wstring& staticProxy, const WorkUrl& work, std::string& result) {
  if (staticProxy.empty()) return 0;
  const std::string text = Narrow(staticProxy);
  // A URL with no colon at all never gets a static proxy.
  if (work.text.find(':') == std::string::npos) return 0;
  // A setting without "=" serves every scheme and is returned as is, with no scheme added and no
  // trailing slash dropped.
  if (text.find('=') == std::string::npos) {
    result = text;
    return 1;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    const size_t equals = entry.find('=');
    if (equals != std::string::npos && EqualsNoCase(entry.substr(0, equals), work.scheme)) {
      result = work.scheme + "://" + entry.substr(equals + 1);
      DropTrailingSlash(result);
      Limit(result);
      return 1;
    }
    start = end + 1;
  }
  return 0;
}

}  // namespace

int DetectSystemProxy(const std::string& url, std::string& result, std::string* why) {
  // Uses the platform's proxy source as the opener.
  return DetectSystemProxy(url, result, platform::OpenSystemProxy, why);
}

int DetectSystemProxy(const std::string& url, std::string& result, const SystemProxyOpener& open,
                      std::string* why) {
  result.clear();
  if (why != nullptr) why->clear();
  constexpr std::wstring_view kUserAgent = L"Tarnwell Velantis";
  std::unique_ptr<platform::SystemProxySource> source =
      open(kUserAgent, platform::ProxyAccess::Automatic);
  // Automatic access is tried first, then Default; if neither opens, the result is 0 with `result`
  // left empty.
  if (!source) source = open(kUserAgent, platform::ProxyAccess::Default);
  if (!source) return 0;

  const WorkUrl work = MakeWorkUrl(url);
  platform::UserProxySettings settings;
  // If the user settings cannot be read, defaults are used, so the lookup has no auto-config URL
  // and there is no bypass or static proxy.
  if (!source->ReadUserSettings(settings)) settings = platform::UserProxySettings();

  std::wstring wideWork = Utf8ToWide(work.text);
  if (wideWork.size() > kMaxSystemProxyAnswer) wideWork.resize(kMaxSystemProxyAnswer);
  std::string proxies;
  const platform::ProxyLookup lookup =
      source->ProxyForUrl(wideWork, settings.autoConfigUrl, proxies);
  if (lookup == platform::ProxyLookup::Abandoned) {
    // An abandoned lookup leaves its reason in `proxies`, which is passed on through `why`.
    if (why != nullptr) *why = proxies;
    return 0;
  }
  // A Found lookup with an empty list falls through to the static proxy.
  if (lookup == platform::ProxyLookup::Found && !proxies.empty()) {
    result = DiscoveredProxy(proxies, work);
    return 1;
  }
  // The bypass list is checked only after a Failed lookup; a host that matches it gets 0 even when
  // a static proxy is set.
  if (lookup == platform::ProxyLookup::Failed && !settings.bypass.empty() &&
      Bypassed(settings.bypass, work.hostPart)) {
    return 0;
  }
  return StaticProxy(settings.staticProxy, work, result);
}

int MatchBypassPattern(const std::string& patternText, const std::string& host) {
  std::string pattern;
  for (const char c : patternText) {
    // Blanks and tabs are removed, and at most 127 characters of the pattern are kept.
    if (c != ' ' && c != '\t' && pattern.size() < kMaxBypassPattern) pattern += c;
  }
  // Before the first "*" the host follows the pattern place by place; without a "*" a host
  // longer than the pattern (a port, say) does not match.
  const size_t star = pattern.find('*');
  const size_t prefix = star == std::string::npos ? pattern.size() : star;
  size_t p = 0;
  size_t h = 0;
  // Before the first "*", "?" stands for any single host character.
  for (; p < prefix && h < host.size(); ++p, ++h) {
    if (pattern[p] != '?' && pattern[p] != host[h]) return 0;
  }
  if (h < host.size() && star == std::string::npos) return 0;
  size_t markP = std::string::npos;
  size_t markH = 0;
  while (h < host.size()) {
    // Once the pattern is used up after a "*", a ":" ends the match, so the port is ignored:
    // "*.corp" matches "a.corp:8080".
    if (host[h] == ':' && p == pattern.size()) return 1;
    if (p < pattern.size() && pattern[p] == '*') {
      ++p;
      if (p == pattern.size()) return 1;
      markP = p;
      markH = h + 1;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == host[h])) {
      ++p;
      ++h;
    } else {
      // On a mismatch the last "*" takes one more host character and matching restarts just after
      // it.
      if (markP == std::string::npos) return 0;
      p = markP;
      h = markH++;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size() ? 1 : 0;
}
