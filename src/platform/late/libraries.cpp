#include <dlfcn.h>

#include <string>

#include "base/log.hpp"
#include "platform/late/curl.hpp"
#include "platform/late/xlsxwriter.hpp"
#include "platform/late/zip.hpp"

namespace corvane::platform {

bool bind_library(const char* soname, std::initializer_list<std::pair<const char*, void**>> slots) {
  // Local binding: nothing else in the process should start resolving against it by accident.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    log_line(std::string("cannot load ") + soname + ": " + (why ? why : "unknown error"));
    return false;
  }
  for (const auto& [name, slot] : slots) {
    *slot = ::dlsym(handle, name);
    if (!*slot) {
      log_line(std::string(soname) + " has no " + name);
      // Kept open: whatever bound before may be referenced by a caller that raced us.
      return false;
    }
  }
  return true;
}

const curl_library* curl() {
  static const curl_library* const bound = [] () -> const curl_library* {
    static curl_library table;
    if (!bind_library(CORVANE_SONAME_CURL, {CORVANE_CURL_FUNCTIONS(CORVANE_LATE_SLOT)})) return nullptr;
    // Not thread-safe in libcurl, hence here, under the static's once-only initialisation.
    if (table.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      log_line("libcurl could not set itself up");
      return nullptr;
    }
    return &table;
  }();
  return bound;
}

const zip_library* libzip() {
  static const zip_library* const bound = [] () -> const zip_library* {
    static zip_library table;
    return bind_library(CORVANE_SONAME_ZIP, {CORVANE_ZIP_FUNCTIONS(CORVANE_LATE_SLOT)}) ? &table : nullptr;
  }();
  return bound;
}

const xlsxwriter_library* xlsxwriter() {
  static const xlsxwriter_library* const bound = [] () -> const xlsxwriter_library* {
    static xlsxwriter_library table;
    return bind_library(CORVANE_SONAME_XLSXWRITER, {CORVANE_XLSXWRITER_FUNCTIONS(CORVANE_LATE_SLOT)}) ? &table
                                                                                                  : nullptr;
  }();
  return bound;
}

}  // namespace corvane::platform
