#pragma once
// The desktop portals' way of answering: a method call returns at once with the path of a
// Request object, and the answer comes later as that object's Response signal (a code and a
// vardict of results), often after the desktop has asked the user. Everything here blocks its
// caller and works from any thread: each wait runs a main context of its own, so the app's
// main loop is never needed. Private to the Linux implementations.
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::platform::portal {

inline constexpr const char* desktop_bus_name = "org.freedesktop.portal.Desktop";
inline constexpr const char* desktop_object_path = "/org/freedesktop/portal/desktop";

struct variant_unref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using variant_ptr = std::unique_ptr<GVariant, variant_unref>;

struct object_unref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using bus_ptr = std::unique_ptr<GDBusConnection, object_unref>;

// A session-bus connection of our own, not GIO's shared one: a portal ties its sessions to the
// connection that made them, and nobody else can close this one under us. Null without a bus.
bus_ptr open_session_bus();

// The Response codes: the user (or the desktop) granted it, cancelled it, or it ended another way.
enum class response_code : std::uint32_t { success = 0, cancelled = 1, other = 2 };

struct response {
  response_code code = response_code::other;
  variant_ptr results;  // a{sv}; an empty one when the portal sent none
};

enum class request_error {
  no_portal,    // no portal on the bus, or it lacks the interface or the method
  call_failed,  // the portal refused the call itself (bad arguments, a closed session)
  no_answer,    // no Response before the deadline; the request was closed
};

// A fresh handle_token: unique within the process and unguessable across processes, made of
// the characters an object path element allows.
std::string new_token();

// The object path a portal gives the request made with `token` on the connection whose unique
// name is `unique_name` (":1.42" gives .../request/1_42/TOKEN).
std::string request_path(std::string_view unique_name, std::string_view token);

// A request's options vardict (floating): its handle_token, then the entries of `more`, whose
// floating values it takes.
GVariant* request_options(const char* handle_token, const std::vector<std::pair<const char*, GVariant*>>& more = {});

// Calls `method` of `interface` on the portal object and waits up to `deadline` for its
// Response. `parameters` builds the call's arguments (a floating tuple) around the
// handle_token it is given, which must go into the call's options. The Response is listened
// for before the call is made, so a quick answer is never missed.
std::expected<response, request_error> request(GDBusConnection* bus, const char* interface, const char* method,
                                               const std::function<GVariant*(const char* handle_token)>& parameters,
                                               std::chrono::milliseconds deadline);

// A plain method call on the portal object (one that answers at once); the reply tuple.
std::expected<variant_ptr, request_error> call(GDBusConnection* bus, const char* interface, const char* method,
                                               GVariant* parameters, std::chrono::milliseconds deadline);

// Closes the portal's Request or Session object at `path` (`interface` says which), waiting
// briefly for the portal to take it: a process about to end would otherwise lose the call.
void close_object(GDBusConnection* bus, const std::string& path, const char* interface);

// The interface's "version" property; nothing when the portal or the interface is missing.
std::optional<std::uint32_t> interface_version(GDBusConnection* bus, const char* interface);

// A string (or object path) from a results vardict; nothing when it is missing or another type.
std::optional<std::string> string_result(GVariant* results, const char* key);

}  // namespace corvane::platform::portal
