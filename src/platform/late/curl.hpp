#pragma once
// libcurl, bound on first use (see library.hpp).
#include <curl/curl.h>

#include "platform/late/library.hpp"

namespace corvane::platform {

#define CORVANE_CURL_FUNCTIONS(X)                                                                   \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_perform) \
  X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)           \
  X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle) X(curl_multi_remove_handle)    \
  X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_wakeup) X(curl_multi_info_read)

// libcurl comes with its global set-up done.
CORVANE_LATE_LIBRARY(curl_library, curl, CORVANE_CURL_FUNCTIONS)

}  // namespace corvane::platform
