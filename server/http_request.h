// The callbacks the REST request layer gives the HTTP library, and its proxy-failure test.
// The layer's operations are LauncherContext members (context/launcher_context.h).
#pragma once

#include <curl/curl.h>

#include <cstddef>

class LauncherContext;

// Appends the bytes to the context's reply buffer, growing it in 4096-byte steps; the bytes
// taken, 0 when the block cannot grow (the transfer then ends with 23).
size_t ReplyWriteCallback(char* bytes, size_t size, size_t count, void* userData);

// Serves the context's request body from its position; the bytes given, 0 at the end.
size_t RequestReadCallback(char* buffer, size_t size, size_t count, void* userData);

// Allows unsafe legacy renegotiation on the TLS context; 0, or 42 when the library refuses.
CURLcode SslCtxCallback(CURL* handle, void* tlsContext, void* userData);

// True when a receive error's text (empty: the library's default text) names a proxy's 407.
bool IsProxyAuthenticationFailure(const char* errorText);

// Logs the proxy's demand for credentials and asks for them (console in command-line mode,
// else the proxy dialog); the prompt's result, 2 when cancelled.
int AskForProxyCredentials(LauncherContext& context);
