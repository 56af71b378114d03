// Invariants of the HTTP trace: a dump reads back to the bytes it shows, in both columns, within
// the byte limit, and without debug verbose every credential byte of a header dump is "*" (the
// masking rules written out again here, apart from the code under test) and a body's link
// values show only as "*", on any bytes.
#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "server/http_trace.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr const char* kLabels[] = {"=> Send header", "<= Recv header",   "<= Recv data",
                                   "=> Send data",   "<= Recv SSL data", "=> Send SSL data"};
constexpr curl_infotype kTypes[] = {
    CURLINFO_HEADER_OUT,  CURLINFO_HEADER_IN,    CURLINFO_DATA_IN, CURLINFO_DATA_OUT,
    CURLINFO_SSL_DATA_IN, CURLINFO_SSL_DATA_OUT, CURLINFO_TEXT,    CURLINFO_END};
// What -headerauth and -proxyheaderauth set: their header names are secret too.
constexpr const char* kHeaderToken = "X-Api-Key: key-of-the-user";
constexpr const char* kProxyHeaderToken = "x-proxy-token: token-of-the-proxy";

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The header dump as it must show: each line (cut at CR or LF) of a secret header masked from
// its value (after the scheme word for the two authorization headers), and in the first line
// the path after a chooser dashboard or events marker up to the next blank.
std::string MaskedModel(std::string text) {
  size_t begin = 0;
  bool first = true;
  while (begin <= text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(begin, end - begin);
    if (first) {
      for (const char* marker :
           {"/util/chooser/dashboard/", "/util/choosergroup/dashboard/", "/api/v1/events/"}) {
        for (size_t at = line.find(marker); at != std::string_view::npos;
             at = line.find(marker, at + 1)) {
          for (size_t i = begin + at + std::strlen(marker); i < end && text[i] != ' '; ++i) {
            text[i] = '*';
          }
        }
      }
      first = false;
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = line.substr(0, colon);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      const bool scheme =
          SameNoCase(name, "Authorization") || SameNoCase(name, "Proxy-Authorization");
      const bool whole = SameNoCase(name, "Cookie") || SameNoCase(name, "Set-Cookie") ||
                         SameNoCase(name, "X-Api-Key") || SameNoCase(name, "X-Proxy-Token");
      if (scheme || whole) {
        size_t at = begin + colon + 1;
        while (at < end && text[at] == ' ') ++at;
        if (scheme) {
          while (at < end && text[at] != ' ') ++at;
          while (at < end && text[at] == ' ') ++at;
        }
        for (; at < end; ++at) text[at] = '*';
      }
    }
    if (end == text.size()) break;
    begin = end + 1;
  }
  return text;
}

// Checks one dump of `label` against `shown` (the bytes it must show; with `starsAllowed` any
// of them may show as "*" instead) and the limit state it was made with; returns the limit state
// after it and puts the bytes the dump shows in `read` when given.
HttpTraceSettings CheckDump(const std::string& dump, const char* label, const std::string& shown,
                            HttpTraceSettings trace, bool starsAllowed = false,
                            std::string* read = nullptr) {
  const long total = static_cast<long>(shown.size());
  char header[256];
  size_t n = shown.size();
  if (trace.dumpLimit >= 1 && !trace.limitPending) {
    std::snprintf(header, sizeof header, "%s, %10.10ld bytes (0x%8.8lx) [skipping print]\n", label,
                  total, total);
    n = 0;
  } else {
    if (trace.dumpLimit >= 1) {
      trace.limitPending = false;
      if (static_cast<size_t>(trace.dumpLimit) < n) n = static_cast<size_t>(trace.dumpLimit);
    }
    if (n == shown.size()) {
      std::snprintf(header, sizeof header, "%s, %10.10ld bytes (0x%8.8lx)\n", label, total, total);
    } else {
      std::snprintf(header, sizeof header,
                    "%s, %10.10ld bytes (0x%8.8lx) -- limiting to %ld bytes\n", label, total, total,
                    static_cast<long>(n));
    }
  }
  FUZZ_CHECK(dump.starts_with(header));
  size_t at = std::strlen(header);
  for (size_t row = 0; row < n; row += 16) {
    const size_t lineEnd = dump.find('\n', at);
    FUZZ_CHECK(lineEnd != std::string::npos);
    const std::string_view line = std::string_view(dump).substr(at, lineEnd - at);
    char offset[16];
    std::snprintf(offset, sizeof offset, "%4.4lx: ", static_cast<long>(row));
    FUZZ_CHECK(line.starts_with(offset));
    const size_t hex = std::strlen(offset);
    FUZZ_CHECK(line.size() >= hex + 48);
    for (size_t i = row; i < row + 16 && i < n; ++i) {
      const std::string pair(line.substr(hex + 3 * (i - row), 2));
      const unsigned long value = std::strtoul(pair.c_str(), nullptr, 16);
      FUZZ_CHECK(value == static_cast<unsigned char>(shown[i]) || (starsAllowed && value == '*'));
      // The text column shows the same byte.
      const char text = line[hex + 48 + (i - row)];
      FUZZ_CHECK(text == ((value < 0x20 || value >= 0x80) ? '.' : static_cast<char>(value)));
      if (read != nullptr) read->push_back(static_cast<char>(value));
    }
    at = lineEnd + 1;
  }
  FUZZ_CHECK(at == dump.size());
  return trace;
}

// Every byte of a link value ("protocol=" and the like, then up to "&", a quote, "<", ">",
// white space or a control) that the dump shows is "*".
void CheckBodyMasked(const std::string& bytes, const std::string& read) {
  for (const char* key : {"protocol=", "qor_proxy=", "qorlauncher_proxy=", "qor_suri="}) {
    for (size_t found = bytes.find(key); found != std::string::npos;
         found = bytes.find(key, found + 1)) {
      for (size_t at = found + std::strlen(key); at < read.size(); ++at) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c <= 0x20 || c == 0x7F || std::strchr("&\"'<>", c) != nullptr) break;
        FUZZ_CHECK(read[at] == '*');
      }
    }
  }
}

std::string DumpToMemory(const char* label, const std::string& bytes, LauncherContext& context) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* stream = open_memstream(&buffer, &length);
  FUZZ_CHECK(stream != nullptr);
  DumpTraceData(label, stream, bytes.data(), bytes.size(), context);
  std::fclose(stream);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

}  // namespace

void FuzzTrace(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // The first byte picks the label (or a callback kind), debug verbose and the limit state; the
  // second the limit; the rest are the traced bytes.
  const std::uint8_t flags = data[0];
  const unsigned index = flags & 7;
  HttpTraceSettings trace;
  const unsigned limitState = (flags >> 5) & 3;
  trace.dumpLimit = limitState == 0 ? 0 : limitState == 3 ? 1 << 20 : data[1] + 1;
  trace.limitPending = limitState != 2;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  LauncherContext context;
  context.verbose = true;
  context.debugVerbose = (flags & 16) != 0;
  context.headerAuthTokens = {kHeaderToken};
  context.proxyHeaderAuthTokens = {kProxyHeaderToken};

  if (index < 6) {
    const char* label = kLabels[index];
    HttpTraceSettings copy = trace;
    const std::string plain = FormatTraceDump(
        label, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), copy);
    const HttpTraceSettings after = CheckDump(plain, label, bytes, trace);
    FUZZ_CHECK(copy.dumpLimit == after.dumpLimit && copy.limitPending == after.limitPending);

    context.trace = trace;
    const bool header = index < 2;
    const std::string shown = header && !context.debugVerbose ? MaskedModel(bytes) : bytes;
    // A body's link values may only show as "*", both columns alike.
    const bool body = !header && !context.debugVerbose;
    std::string read;
    CheckDump(DumpToMemory(label, bytes, context), label, shown, trace, body, &read);
    if (body) CheckBodyMasked(bytes, read);
    if (header) {
      std::string masked = bytes;
      MaskHeaderSecrets(masked, {"x-api-key", "X-PROXY-TOKEN"});
      FUZZ_CHECK(masked == MaskedModel(bytes));
    }
  }
  // The library's callback with every kind of data, printing nothing.
  context.verbose = false;
  context.trace = trace;
  std::string copy = bytes;
  FUZZ_CHECK(HttpDebugCallback(nullptr, kTypes[index], copy.data(), copy.size(), &context) == 0);
  g_LogWrite.level = level;
}
