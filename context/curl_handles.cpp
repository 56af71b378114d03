// The libcurl deleters of context/curl_handles.h.
#include "context/curl_handles.h"

#include <curl/curl.h>

void CurlEasyCleanup::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

void CurlSlistFree::operator()(curl_slist* list) const { curl_slist_free_all(list); }
