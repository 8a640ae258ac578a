#pragma once
// Libraries that only some actions need are bound on their first use, not when the app starts:
// the island then neither waits for them to load nor keeps their pages resident. libcurl alone
// brings OpenSSL, GnuTLS, Kerberos and LDAP with it, and libzip and libxlsxwriter OpenSSL too.
//
// Each library is a table of function pointers with the names and types its own header gives,
// listed once in an X-macro; call sites read `lib->curl_easy_init()`. Only the headers are used
// at build time, so nothing links the library itself.
#include <initializer_list>
#include <utility>

namespace corvane::platform {

// Opens `soname` and sets each slot to the symbol of its name. False when the library or any
// symbol is missing, with the reason logged once for that library; the slots are then unusable.
bool bind_library(const char* soname, std::initializer_list<std::pair<const char*, void**>> slots);

}  // namespace corvane::platform

#define CORVANE_LATE_MEMBER(function) decltype(&::function) function;
// The slot of one member of `table`, for bind_library.
#define CORVANE_LATE_SLOT(function) {#function, reinterpret_cast<void**>(&table.function)},

// Declares the table `type` of the functions an X-macro lists, and `accessor`, which returns the
// bound table, or nullptr when the library cannot be loaded. The accessor is thread-safe; its
// first call loads the library.
#define CORVANE_LATE_LIBRARY(type, accessor, functions) \
  struct type {                                        \
    functions(CORVANE_LATE_MEMBER)                     \
  };                                                   \
  const type* accessor();
