// Owning pointers for libcurl's easy handles and string lists. The deleters are out of line so
// that holding one does not pull in libcurl's header.
#pragma once

#include <memory>

// As libcurl declares them.
typedef void CURL;
struct curl_slist;

struct CurlEasyCleanup {
  void operator()(CURL* handle) const;
};
struct CurlSlistFree {
  void operator()(curl_slist* list) const;
};

using CurlHandlePtr = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistFree>;
