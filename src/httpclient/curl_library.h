// libcurl, loaded from the system on first use. Only the functions the
// transport needs are looked up; <curl/curl.h> supplies their types.
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace morva::platform {
class DynamicLibrary;
}

namespace morva::httpclient {

struct CurlLibrary {
  // Stays loaded until the process ends: handles may outlive any owner.
  platform::DynamicLibrary* library = nullptr;
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_reset)(CURL*);
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_pause)(CURL*, int);
  const char* (*easy_strerror)(CURLcode);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The process-wide table, loaded and initialised once; later calls return
// the same table or the same error, which names the library, the package
// that brings it and the loader's reason.
Result<const CurlLibrary*> LoadCurl();

}  // namespace morva::httpclient
