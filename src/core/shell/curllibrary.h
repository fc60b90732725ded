#pragma once
// libcurl, loaded when mail first needs it rather than at start-up: with the TLS, Kerberos and
// directory libraries it brings, it is about a quarter of the program's libraries, and loading
// them all is most of the time before the login window shows.
#include <curl/curl.h>

#include <QString>

namespace kv::shell {

struct CurlLibrary {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library, loaded and globally initialised once (thread-safe); nullptr when it cannot be
// loaded, with the reason in *error.
const CurlLibrary* curlLibrary(QString* error);

}  // namespace kv::shell
