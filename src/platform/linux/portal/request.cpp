#include "platform/linux/portal/request.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace corvane::platform::portal {

namespace {

constexpr const char* request_interface = "org.freedesktop.portal.Request";

struct error_free {
  void operator()(GError* e) const { g_error_free(e); }
};
using error_ptr = std::unique_ptr<GError, error_free>;

request_error error_kind(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
    return request_error::no_answer;
  static constexpr GDBusError missing[] = {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
                                           G_DBUS_ERROR_UNKNOWN_METHOD, G_DBUS_ERROR_UNKNOWN_INTERFACE,
                                           G_DBUS_ERROR_UNKNOWN_OBJECT};
  for (auto code : missing)
    if (g_error_matches(error, G_DBUS_ERROR, code)) return request_error::no_portal;
  return request_error::call_failed;
}

int timeout_ms(std::chrono::milliseconds deadline) {
  return static_cast<int>(std::clamp<long long>(deadline.count(), 1, 24LL * 3600 * 1000));
}

// The main context a blocking wait runs while it is this thread's default: signal
// subscriptions made meanwhile are delivered through it, and only while it is iterated here.
class own_context {
 public:
  own_context() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~own_context() {
    g_main_context_pop_thread_default(context_);
    // Deliveries still queued drop their references to the waiter here.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
  }
  own_context(const own_context&) = delete;
  own_context& operator=(const own_context&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

// What the Response handler fills in; shared with the subscription, which may outlive the wait.
struct waiter {
  bool answered = false;
  response_code code = response_code::other;
  variant_ptr results;
};

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                 gpointer data) {
  auto& w = **static_cast<std::shared_ptr<waiter>*>(data);
  if (w.answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 code = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  w.answered = true;
  w.code = code <= 2 ? static_cast<response_code>(code) : response_code::other;
  w.results.reset(results);
}

// GDBus sends the match rule ahead of any later call on the same connection, and the bus keeps
// their order, so a Response to that call cannot pass us by.
guint listen_for_response(GDBusConnection* bus, const std::string& path, const std::shared_ptr<waiter>& w) {
  return g_dbus_connection_signal_subscribe(
      bus, desktop_bus_name, request_interface, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_response, new std::shared_ptr<waiter>(w), [](gpointer p) { delete static_cast<std::shared_ptr<waiter>*>(p); });
}

}  // namespace

bus_ptr open_session_bus() {
  GError* raw = nullptr;
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  error_ptr error(raw);
  if (!address) return nullptr;
  raw = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  error.reset(raw);
  g_free(address);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus_ptr(bus);
}

std::string new_token() {
  static std::atomic<unsigned> counter{0};
  char token[64];
  std::snprintf(token, sizeof token, "corvane_%u_%08x%08x", counter.fetch_add(1) + 1, g_random_int(), g_random_int());
  return token;
}

std::string request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(desktop_object_path) + "/request/" + sender + "/" + std::string(token);
}

std::expected<response, request_error> request(GDBusConnection* bus, const char* interface, const char* method,
                                               const std::function<GVariant*(const char* handle_token)>& parameters,
                                               std::chrono::milliseconds deadline) {
  const char* unique = bus ? g_dbus_connection_get_unique_name(bus) : nullptr;
  if (!unique) return std::unexpected(request_error::no_portal);
  const auto until = std::chrono::steady_clock::now() + deadline;
  own_context context;
  const std::string token = new_token();
  const std::string predicted = request_path(unique, token);
  auto w = std::make_shared<waiter>();
  std::string handle = predicted;
  guint subscriptions[2] = {listen_for_response(bus, predicted, w), 0};

  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, desktop_bus_name, desktop_object_path, interface, method,
                                                parameters(token.c_str()), G_VARIANT_TYPE("(o)"),
                                                G_DBUS_CALL_FLAGS_NONE, timeout_ms(deadline), nullptr, &raw);
  error_ptr error(raw);
  std::expected<response, request_error> outcome = std::unexpected(request_error::no_answer);
  if (!reply) {
    outcome = std::unexpected(error_kind(error.get()));
  } else {
    const char* returned = nullptr;
    g_variant_get(reply, "(&o)", &returned);
    // Portals before the predicted paths answered on a path of their own choosing.
    if (returned != handle) {
      handle = returned;
      subscriptions[1] = listen_for_response(bus, handle, w);
    }
    g_variant_unref(reply);
    bool late = false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<long long>(left.count(), 0)));
    g_source_set_callback(timer, [](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &late, nullptr);
    g_source_attach(timer, context.get());
    while (!w->answered && !late) g_main_context_iteration(context.get(), TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (w->answered) {
      if (!w->results) w->results.reset(g_variant_ref_sink(g_variant_new("a{sv}", nullptr)));
      outcome = response{w->code, std::move(w->results)};
    } else {
      // Takes the question off the screen, if the desktop is still asking it.
      close_object(bus, handle, request_interface);
    }
  }
  for (guint id : subscriptions)
    if (id) g_dbus_connection_signal_unsubscribe(bus, id);
  return outcome;
}

std::expected<variant_ptr, request_error> call(GDBusConnection* bus, const char* interface, const char* method,
                                               GVariant* parameters, std::chrono::milliseconds deadline) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, desktop_bus_name, desktop_object_path, interface, method,
                                                parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, timeout_ms(deadline),
                                                nullptr, &raw);
  error_ptr error(raw);
  if (!reply) return std::unexpected(error_kind(error.get()));
  return variant_ptr(reply);
}

void close_object(GDBusConnection* bus, const std::string& path, const char* interface) {
  GVariant* reply = g_dbus_connection_call_sync(bus, desktop_bus_name, path.c_str(), interface, "Close", nullptr,
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

std::optional<std::uint32_t> interface_version(GDBusConnection* bus, const char* interface) {
  auto reply = call(bus, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, "version"),
                    std::chrono::seconds(25));
  if (!reply || !g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(v)"))) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply->get(), "(v)", &value);
  variant_ptr owned(value);
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value);
}

GVariant* request_options(const char* handle_token, const std::vector<std::pair<const char*, GVariant*>>& more) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle_token));
  for (const auto& [key, value] : more) g_variant_builder_add(&options, "{sv}", key, value);
  return g_variant_builder_end(&options);
}

std::optional<std::string> string_result(GVariant* results, const char* key) {
  if (!results) return std::nullopt;
  variant_ptr value(g_variant_lookup_value(results, key, nullptr));
  if (!value || !(g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)))
    return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

}  // namespace corvane::platform::portal
