// The callbacks the REST request layer gives the HTTP library, and its proxy-failure test.
// The layer's operations are LauncherContext members (context/launcher_context.h).
#pragma once

#include <curl/curl.h>

#include <cstddef>

#include "foundation/wide_string.h"

class LauncherContext;
struct HttpReplyBuffer;

// The most a reply read into memory may hold, like a runtime manifest.
inline constexpr size_t kReplyCeiling = 16 * 1024 * 1024;

// The most a reply read into memory may take, whole, in seconds: 300, or a test hook's fewer.
long ReplyDeadlineS();

// Appends the bytes to the context's reply buffer, at least doubling it when it must grow; the
// bytes taken. 0 when the block cannot grow (the transfer then ends with 23) or the reply would
// pass kReplyCeiling (RefuseReplyAbove; PerformRequest then ends it with 63).
size_t ReplyWriteCallback(char* bytes, size_t size, size_t count, void* userData);

// Whether `n` more bytes would take the reply past `bound`; when they would, the reply is marked
// as refused above it.
bool RefuseReplyAbove(HttpReplyBuffer& reply, size_t n, size_t bound);

// Serves the context's request body from its position; the bytes given, 0 at the end.
size_t RequestReadCallback(char* buffer, size_t size, size_t count, void* userData);

// Allows unsafe legacy renegotiation on the TLS context; 0, or 42 when the library refuses.
CURLcode SslCtxCallback(CURL* handle, void* tlsContext, void* userData);

// True when a receive error's text (empty: the library's default text) names a proxy's 407.
bool IsProxyAuthenticationFailure(const char* errorText);

// Logs the proxy's demand for credentials and asks for them (console in command-line mode,
// else the proxy dialog); the prompt's result, 2 when cancelled (kept in proxyPromptCancelled).
int AskForProxyCredentials(LauncherContext& context);
