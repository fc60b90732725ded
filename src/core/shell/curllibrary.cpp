#include "core/shell/curllibrary.h"

#include <dlfcn.h>

namespace kv::shell {

namespace {

struct Loaded {
  CurlLibrary api;
  QString error;
};

template <typename F>
bool resolve(void* handle, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(handle, name));
  return to != nullptr;
}

Loaded load() {
  Loaded l;
  // The soname of libcurl's stable interface, the one the headers describe.
  void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    l.error = QStringLiteral("не удалось загрузить библиотеку libcurl (%1)").arg(QString::fromLocal8Bit(dlerror()));
    return l;
  }
  decltype(&curl_global_init) globalInit = nullptr;
  CurlLibrary& a = l.api;
  if (!resolve(h, "curl_global_init", globalInit) || !resolve(h, "curl_easy_init", a.easy_init) ||
      !resolve(h, "curl_easy_setopt", a.easy_setopt) || !resolve(h, "curl_easy_perform", a.easy_perform) ||
      !resolve(h, "curl_easy_cleanup", a.easy_cleanup) || !resolve(h, "curl_easy_strerror", a.easy_strerror) ||
      !resolve(h, "curl_slist_append", a.slist_append) || !resolve(h, "curl_slist_free_all", a.slist_free_all)) {
    l.error = QStringLiteral("библиотека libcurl неполная (%1)").arg(QString::fromLocal8Bit(dlerror()));
    l.api = {};
    return l;
  }
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.error = QStringLiteral("не удалось подготовить библиотеку libcurl");
    l.api = {};
  }
  // Never unloaded: libcurl and its TLS library keep global state for the rest of the run.
  return l;
}

}  // namespace

const CurlLibrary* curlLibrary(QString* error) {
  static const Loaded loaded = load();
  if (!loaded.api.easy_init) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace kv::shell
