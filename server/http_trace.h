// The verbose trace of HTTP transfers: information lines and hex dumps of what is sent and
// received, on standard error and in the log, secrets masked unless debug verbose.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class LauncherContext;
struct HttpTraceSettings;

// The library's debug callback: "== Info: " lines and labelled dumps; always 0. `userData` is
// the LauncherContext whose handle makes the transfer.
int HttpDebugCallback(CURL* handle, curl_infotype type, char* bytes, size_t size, void* userData);

// The dump text of one callback: its header line and, within the trace's byte limit, rows of 16
// bytes in hex and as characters; consumes the limit's one full dump.
std::string FormatTraceDump(const char* label, const unsigned char* bytes, size_t size,
                            HttpTraceSettings& trace);

// Overwrites with "*" the credentials of header text: Authorization and Proxy-Authorization
// values after their scheme word, Cookie and Set-Cookie values and the values of the headers
// named in `secretNames` (any case) whole; in the first (request) line, the path after a chooser
// dashboard or events marker up to the next blank (user and token travel there).
void MaskHeaderSecrets(std::string& headers, const std::vector<std::string>& secretNames = {});

// Formats one dump and, when `verbose`, writes it on `stream` and to the log. Unless
// `debugVerbose`, its bytes are masked before both columns are made: header dumps as
// MaskHeaderSecrets masks them; any other dump with each "*" in place of a byte of a protocol,
// qor_proxy, qorlauncher_proxy or qor_suri value (after "=", "%3D" or "\u003d", up to "&", a
// quote, "<", ">", white space or a control) or of a URL password (MaskUrlPassword).
void DumpTraceData(const char* label, std::FILE* stream, const char* bytes, size_t size,
                   LauncherContext& context);
