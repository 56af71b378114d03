// Verbose HTTP trace: the debug callback, the hex dump with its byte limit and secret masking.
#include "server/http_trace.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <string_view>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "server/credential_masking.h"

namespace {

constexpr size_t kRowBytes = 16;

bool StartsWithNoCase(const std::string& text, size_t at, size_t end, const char* word) {
  const size_t length = std::strlen(word);
  if (end - at < length) return false;
  const std::locale& classic = std::locale::classic();
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(text[at + i], classic) != word[i]) return false;
  }
  return true;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  const std::locale& classic = std::locale::classic();
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return std::tolower(x, classic) == std::tolower(y, classic);
         });
}

// The name of a header line: its text before the first ":", without surrounding blanks.
std::string HeaderName(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string();
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

// Masks the value of one header line [begin, end) when its name is one of the secret ones.
void MaskLine(std::string& text, size_t begin, size_t end,
              const std::vector<std::string>& secretNames) {
  const size_t colon = text.find(':', begin);
  if (colon == std::string::npos || colon >= end) return;
  const std::string name = HeaderName(std::string_view(text).substr(begin, end - begin));
  const auto is = [&name](const char* header) {
    return name.size() == std::strlen(header) && StartsWithNoCase(name, 0, name.size(), header);
  };
  const bool keepScheme = is("authorization") || is("proxy-authorization");
  const bool named = std::any_of(secretNames.begin(), secretNames.end(),
                                 [&name](const std::string& s) { return SameNoCase(s, name); });
  if (!keepScheme && !named && !is("cookie") && !is("set-cookie")) return;
  size_t at = colon + 1;
  while (at < end && text[at] == ' ') ++at;
  if (keepScheme) {
    while (at < end && text[at] != ' ') ++at;
    while (at < end && text[at] == ' ') ++at;
  }
  for (; at < end; ++at) text[at] = '*';
}

// A request line whose path carries the user and token of a chooser or events URL: every byte
// after each marker up to the next blank (a forged line may hold more than one).
void MaskRequestLine(std::string& text, size_t end) {
  static const char* const kMarkers[] = {"/util/chooser/dashboard/",
                                         "/util/choosergroup/dashboard/", "/api/v1/events/"};
  for (const char* marker : kMarkers) {
    for (size_t found = text.find(marker); found < end; found = text.find(marker, found + 1)) {
      for (size_t at = found + std::strlen(marker); at < end && text[at] != ' '; ++at) {
        text[at] = '*';
      }
    }
  }
}

// True for the bytes that end a link value inside a body: a query or form separator, a quote
// or tag of the text around it, white space and controls.
bool EndsBodyValue(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '&' || c == '"' || c == '\'' || c == '<' || c == '>';
}

// The length of the "=" after a key at `at`, written as is, "%3D" or "\u003d" (any case); 0
// when none follows.
size_t EqualsSignLength(const std::string& text, size_t at) {
  if (at < text.size() && text[at] == '=') return 1;
  if (StartsWithNoCase(text, at, text.size(), "%3d")) return 3;
  if (StartsWithNoCase(text, at, text.size(), "\\u003d")) return 6;
  return 0;
}

// Overwrites with "*" the link secrets of a body (a reply's link, a form), keeping its length:
// the whole value of every protocol, qor_proxy, qorlauncher_proxy and qor_suri item, and every
// URL password, escaped or not.
void MaskBodySecrets(std::string& data) {
  static const char* const kKeys[] = {"protocol", "qor_proxy", "qorlauncher_proxy", "qor_suri"};
  for (const char* key : kKeys) {
    for (size_t found = data.find(key); found != std::string::npos;
         found = data.find(key, found + 1)) {
      const size_t equals = found + std::strlen(key);
      const size_t sign = EqualsSignLength(data, equals);
      if (sign == 0) continue;
      for (size_t at = equals + sign;
           at < data.size() && !EndsBodyValue(static_cast<unsigned char>(data[at])); ++at) {
        data[at] = '*';
      }
    }
  }
  // Each byte read as one character, so that the masked positions are the bytes' own.
  CWString bytes;
  bytes.reserve(data.size());
  for (const char c : data) bytes.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  const CWString masked = MaskUrlPassword(bytes);
  for (size_t i = 0; i < data.size(); ++i) {
    if (masked[i] != bytes[i]) data[i] = '*';
  }
}

void WriteTrace(const std::string& text, std::FILE* stream, const LauncherContext& context) {
  if (!context.verbose) return;
  std::fputs(text.c_str(), stream);
  g_LogWrite.WriteFormat(L"%s", CWString(Utf8ToWide(text)));
}

}  // namespace

void MaskHeaderSecrets(std::string& headers, const std::vector<std::string>& secretNames) {
  size_t begin = 0;
  while (begin < headers.size()) {
    size_t end = headers.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = headers.size();
    if (begin == 0) MaskRequestLine(headers, end);
    MaskLine(headers, begin, end, secretNames);
    begin = end + 1;
  }
}

std::string FormatTraceDump(const char* label, const unsigned char* bytes, size_t size,
                            HttpTraceSettings& trace) {
  CAString text;
  const int limit = trace.dumpLimit;
  const long total = static_cast<long>(size);
  if (limit >= 1 && !trace.limitPending) {
    text.Format("%s, %10.10ld bytes (0x%8.8lx) [skipping print]\n", label, total, total);
    return text;
  }
  size_t n = size;
  if (limit >= 1) {
    trace.limitPending = false;
    n = std::min(static_cast<size_t>(limit), size);
  }
  if (n == size) {
    text.Format("%s, %10.10ld bytes (0x%8.8lx)\n", label, total, total);
  } else {
    text.Format("%s, %10.10ld bytes (0x%8.8lx) -- limiting to %ld bytes\n", label, total, total,
                static_cast<long>(n));
  }
  for (size_t row = 0; row < n; row += kRowBytes) {
    text.AppendFormat("%4.4lx: ", static_cast<long>(row));
    for (size_t i = row; i < row + kRowBytes; ++i) {
      if (i < n) {
        text.AppendFormat("%02x ", static_cast<unsigned>(bytes[i]));
      } else {
        text += "   ";
      }
    }
    for (size_t i = row; i < row + kRowBytes && i < n; ++i) {
      text += (bytes[i] < 0x20 || bytes[i] >= 0x80) ? '.' : static_cast<char>(bytes[i]);
    }
    text += '\n';
  }
  return text;
}

void DumpTraceData(const char* label, std::FILE* stream, const char* bytes, size_t size,
                   LauncherContext& context) {
  std::string data(bytes, size);
  const bool headers =
      std::strcmp(label, "=> Send header") == 0 || std::strcmp(label, "<= Recv header") == 0;
  if (headers && !context.debugVerbose) {
    // A -headerauth or -proxyheaderauth line may carry a credential under any name.
    std::vector<std::string> secretNames;
    for (const auto* tokens : {&context.headerAuthTokens, &context.proxyHeaderAuthTokens}) {
      for (const CAString& token : *tokens) {
        if (std::string name = HeaderName(token); !name.empty()) secretNames.push_back(name);
      }
    }
    MaskHeaderSecrets(data, secretNames);
  } else if (!context.debugVerbose && context.verbose &&
             (context.trace.dumpLimit < 1 || context.trace.limitPending)) {
    // Both columns of the dump show these bytes: masked here, neither shows a secret.
    MaskBodySecrets(data);
  }
  const std::string text = FormatTraceDump(
      label, reinterpret_cast<const unsigned char*>(data.data()), size, context.trace);
  WriteTrace(text, stream, context);
}

int HttpDebugCallback(CURL*, curl_infotype type, char* bytes, size_t size, void* userData) {
  LauncherContext& context = *static_cast<LauncherContext*>(userData);
  const char* label = nullptr;
  switch (type) {
    case CURLINFO_TEXT: {
      // The library's text is not zero-terminated, and may quote a URL the server sent.
      std::string_view info(bytes, size);
      const bool lineEnd = info.ends_with('\n');
      if (lineEnd) info.remove_suffix(1);
      CWString text = UrlForLog(context, CWString(Utf8ViewToWide(info.data(), info.size())));
      text.insert(0, L"== Info: ");
      if (lineEnd) text.push_back(L'\n');
      g_LogWrite.WriteFormat(L"%s", text);
      if (context.verbose) std::fputs(WideToUtf8(text).c_str(), stderr);
      return 0;
    }
    case CURLINFO_HEADER_IN:
      label = "<= Recv header";
      break;
    case CURLINFO_HEADER_OUT:
      label = "=> Send header";
      break;
    case CURLINFO_DATA_IN:
      label = "<= Recv data";
      break;
    case CURLINFO_DATA_OUT:
      label = "=> Send data";
      break;
    case CURLINFO_SSL_DATA_IN:
      label = "<= Recv SSL data";
      break;
    case CURLINFO_SSL_DATA_OUT:
      label = "=> Send SSL data";
      break;
    default:
      return 0;
  }
  DumpTraceData(label, stderr, bytes, size, context);
  return 0;
}
