// Masking of URL passwords, proxy credentials and header tokens for the log and for messages.
#include "server/credential_masking.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"

namespace {

// One "user:password@" found in a text: where the password stands, and its user.
struct FoundPassword {
  size_t begin;
  size_t end;
  CWString user;
};

// White space and controls end a URL written in free text.
bool EndsUrl(wchar_t c) { return static_cast<std::uint32_t>(c) <= 0x20u || c == 0x7F; }

bool IsAsciiAlnum(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Letters of a host name, an IPv4 address or an escaped character; any non-ASCII letter too.
bool IsHostChar(wchar_t c) {
  return IsAsciiAlnum(c) || c == L'-' || c == L'.' || c == L'_' || c == L'~' || c == L'%' ||
         static_cast<std::uint32_t>(c) > 0x7Fu;
}

bool IsBracketedHostChar(wchar_t c) {
  return IsAsciiAlnum(c) || c == L':' || c == L'.' || c == L'%' || c == L'-' || c == L'_';
}

// True when `text` is a host (a name or a bracketed address) with an optional ":port", the
// whole of it or followed by a query or fragment.
bool IsHostAndPort(std::wstring_view text) {
  size_t at = 0;
  if (text.starts_with(L'[')) {
    const size_t close = text.find(L']');
    if (close == std::wstring_view::npos || close == 1) return false;
    for (size_t i = 1; i < close; ++i) {
      if (!IsBracketedHostChar(text[i])) return false;
    }
    at = close + 1;
  } else {
    while (at < text.size() && IsHostChar(text[at])) ++at;
    if (at == 0) return false;
  }
  if (at < text.size() && text[at] == L':') {
    ++at;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') ++at;
  }
  return at == text.size() || text[at] == L'?' || text[at] == L'#';
}

// The credentials of the authority text[start, end): a ":" before its last "@" starts the
// password. `hostChecked`: only when a host and port follow the "@".
void FindInAuthority(const CWString& text, size_t start, size_t end, bool hostChecked,
                     std::vector<FoundPassword>& found) {
  const std::wstring_view authority = std::wstring_view(text).substr(start, end - start);
  const size_t at = authority.rfind(L'@');
  if (at == std::wstring_view::npos) return;
  const size_t colon = authority.find(L':');
  if (colon == std::wstring_view::npos || colon + 1 >= at) return;
  if (hostChecked && !IsHostAndPort(authority.substr(at + 1))) return;
  found.push_back({start + colon + 1, start + at, CWString(authority.substr(0, colon))});
}

// Every "scheme://user:password@" of the text, and every white-space separated word of the
// form "user:password@host[:port]" (no scheme), optionally followed by a path.
std::vector<FoundPassword> FindPasswords(const CWString& text) {
  std::vector<FoundPassword> found;
  const auto authorityEnd = [&text](size_t from) {
    size_t end = from;
    while (end < text.size() && text[end] != L'/' && !EndsUrl(text[end])) ++end;
    return end;
  };
  for (size_t mark = text.find(L"://"); mark != CWString::npos;
       mark = text.find(L"://", mark + 3)) {
    FindInAuthority(text, mark + 3, authorityEnd(mark + 3), false, found);
  }
  for (size_t word = 0; word < text.size();) {
    if (EndsUrl(text[word])) {
      ++word;
      continue;
    }
    FindInAuthority(text, word, authorityEnd(word), true, found);
    while (word < text.size() && !EndsUrl(text[word])) ++word;
  }
  return found;
}

// A text with its "%XX" escapes of ASCII bytes decoded, and for each of its positions (and its
// end) the position in the original text it came from.
struct DecodedText {
  CWString text;
  std::vector<size_t> from;
};

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

DecodedText DecodeAsciiEscapes(const CWString& text) {
  DecodedText decoded;
  for (size_t i = 0; i < text.size();) {
    decoded.from.push_back(i);
    const int high = i + 2 < text.size() && text[i] == L'%' ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 && high < 8 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      decoded.text.push_back(static_cast<wchar_t>(high * 16 + low));
      i += 3;
    } else {
      decoded.text.push_back(text[i]);
      ++i;
    }
  }
  decoded.from.push_back(text.size());
  return decoded;
}

// Masks in `masked` the credentials FindPasswords finds in `text` once its escapes are decoded,
// again and again while decoding changes it: however often a password was escaped, every
// character that spells it goes.
void MaskEscapedPasswords(const CWString& text, CWString& masked) {
  CWString current = text;
  std::vector<size_t> origin(text.size() + 1);
  for (size_t i = 0; i < origin.size(); ++i) origin[i] = i;
  for (int depth = 0; depth < 4 && current.find(L'%') != CWString::npos; ++depth) {
    DecodedText decoded = DecodeAsciiEscapes(current);
    if (decoded.text.size() == current.size()) return;
    for (size_t& position : decoded.from) position = origin[position];
    for (const FoundPassword& password : FindPasswords(decoded.text)) {
      for (size_t i = decoded.from[password.begin]; i < decoded.from[password.end]; ++i) {
        masked[i] = L'*';
      }
    }
    current = std::move(decoded.text);
    origin = std::move(decoded.from);
  }
}

// Everything after the first ":" as "*"s, up to `end` (the text's end when beyond it). A
// user:password text names no host, so an "@" inside it belongs to the password.
CWString MaskPair(const CWString& text, size_t end = CWString::npos) {
  const size_t colon = text.find(L':');
  if (colon == CWString::npos) return text;
  end = std::min(end, text.size());
  CWString result = text;
  for (size_t i = colon + 1; i < end; ++i) result[i] = L'*';
  return result;
}

}  // namespace

int ReplaceUrlPassword(CWString& text, const CWString& user, const CWString& password) {
  const CWString credentials = user + L":" + password;
  const CWString masked = user + L":" + CWString(password.size(), L'*');
  return text.Replace(credentials.c_str(), masked.c_str());
}

CWString MaskUrlPassword(const CWString& text) {
  if (text.find(L'@') == CWString::npos && text.find(L'%') == CWString::npos) return text;
  const std::vector<FoundPassword> found = FindPasswords(text);
  CWString masked = text;
  MaskEscapedPasswords(text, masked);
  for (const FoundPassword& password : found) {
    for (size_t i = password.begin; i < password.end; ++i) masked[i] = L'*';
  }
  // Copies elsewhere in the text (a path repeating "user:password") go as well; with no user,
  // ":password" alone is too short a mark to look for.
  for (const FoundPassword& password : found) {
    if (password.user.empty()) continue;
    ReplaceUrlPassword(masked, password.user,
                       text.substr(password.begin, password.end - password.begin));
  }
  return masked;
}

CWString MaskUrlValue(const CWString& value) {
  CWString masked = MaskUrlPassword(value);
  const size_t mark = value.find(L"://");
  const size_t start = mark == CWString::npos ? 0 : mark + 3;
  const size_t at = value.rfind(L'@');
  if (at == CWString::npos || at < start) return masked;
  // A query, a fragment or a second URL before the "@" (a link carrying a proxy) is no
  // user information.
  const std::wstring_view user = std::wstring_view(value).substr(start, at - start);
  if (user.find_first_of(L"?#") != std::wstring_view::npos) return masked;
  if (user.find(L"://") != std::wstring_view::npos) return masked;
  const size_t colon = value.find(L':', start);
  if (colon >= at) return masked;
  const size_t hostEnd = std::min(value.find(L'/', at + 1), value.size());
  if (!IsHostAndPort(std::wstring_view(value).substr(at + 1, hostEnd - at - 1))) return masked;
  for (size_t i = colon + 1; i < at; ++i) masked[i] = L'*';
  return masked;
}

CWString MaskCredentials(const LauncherContext& context, const CWString& text, bool urlForm) {
  if (context.debugVerbose) return text;
  if (!urlForm) return MaskPair(text);
  // A proxy value that is all "user:password@" names no host, yet its password is still one.
  if (text.ends_with(L'@') && text.find(L"://") == CWString::npos &&
      std::none_of(text.begin(), text.end(), EndsUrl)) {
    return MaskPair(text, text.size() - 1);
  }
  return MaskUrlValue(text);
}

CWString UrlForLog(const LauncherContext& context, const CWString& url) {
  return EscapeControls(MaskCredentials(context, url, true));
}

CAString MaskHeaderToken(std::string_view line) {
  constexpr std::string_view kMasked = "********************";
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return CAString(kMasked);
  CAString shown(line.substr(0, colon + 1));
  shown.push_back(' ');
  shown.append(kMasked);
  return shown;
}
