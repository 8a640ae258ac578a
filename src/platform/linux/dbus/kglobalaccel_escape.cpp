// Escape held through KDE's KGlobalAccel on the session bus (inside KWin from Plasma 5.27 on):
// a component of ours with one action, given Escape while it is held and unregistered after,
// so nothing of it stays in the user's shortcut settings.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>

#include "base/lang.hpp"
#include "platform/desktop_escape.hpp"

namespace corvane::platform::kde {
namespace {

constexpr const char* accel_name = "org.kde.kglobalaccel";
constexpr const char* accel_path = "/kglobalaccel";
constexpr const char* accel_interface = "org.kde.KGlobalAccel";
constexpr const char* component = "corvane";
constexpr const char* component_path = "/component/corvane";
constexpr const char* action = "answer-no";
constexpr gint32 qt_key_escape = 0x01000000;
// KGlobalAccel::SetShortcutFlag: mark the action present (grab the key), and take the keys given
// rather than any saved for the action before.
constexpr guint32 set_present = 2, no_autoloading = 4;
constexpr int call_ms = 1000;

struct held_state {
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  std::function<void()> pressed;
};
held_state* held = nullptr;  // UI thread only

std::string message_of(GError* error) {
  if (!error) return "no answer";
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

GVariant* action_id() {
  const auto description = std::string(ko_en("기다리는 확인에 아니요", "Answer no to a waiting confirmation"));
  const gchar* parts[] = {component, action, "Corvane", description.c_str(), nullptr};
  return g_variant_new_strv(parts, -1);
}

// Never starts the daemon: outside KDE a bus may still know how to launch one.
std::expected<GVariant*, std::string> call(GDBusConnection* bus, const char* method, GVariant* args,
                                           const GVariantType* reply) {
  GError* error = nullptr;
  GVariant* out = g_dbus_connection_call_sync(bus, accel_name, accel_path, accel_interface, method, args, reply,
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, call_ms, nullptr, &error);
  if (!out) return std::unexpected(message_of(error));
  return out;
}

std::expected<GDBusConnection*, std::string> session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return std::unexpected("no session bus: " + message_of(error));
  return bus;
}

void unregister(GDBusConnection* bus) {
  if (auto done = call(bus, "unRegister", g_variant_new("(@as)", action_id()), G_VARIANT_TYPE("(b)")))
    g_variant_unref(*done);
}

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer) {
  const gchar* from = nullptr;
  const gchar* name = nullptr;
  gint64 stamp = 0;
  g_variant_get(params, "(&s&sx)", &from, &name, &stamp);
  if (held && held->pressed && g_strcmp0(from, component) == 0 && g_strcmp0(name, action) == 0) held->pressed();
}

}  // namespace

std::expected<void, std::string> hold_escape(std::function<void()> pressed) {
  if (held) return {};
  auto bus = session_bus();
  if (!bus) return std::unexpected(bus.error());
  auto registered = call(*bus, "doRegister", g_variant_new("(@as)", action_id()), nullptr);
  if (!registered) {
    g_object_unref(*bus);
    return std::unexpected("KGlobalAccel: " + registered.error());
  }
  g_variant_unref(*registered);
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
  g_variant_builder_add(&keys, "i", qt_key_escape);
  auto given = call(*bus, "setShortcut", g_variant_new("(@asaiu)", action_id(), &keys, set_present | no_autoloading),
                    G_VARIANT_TYPE("(ai)"));
  if (!given) {
    unregister(*bus);
    g_object_unref(*bus);
    return std::unexpected("KGlobalAccel: " + given.error());
  }
  // KGlobalAccel gives an action none of the keys another one holds: Escape is the user's then.
  GVariant* list = g_variant_get_child_value(*given, 0);
  bool got = false;
  for (gsize i = 0; i < g_variant_n_children(list); ++i) {
    GVariant* key = g_variant_get_child_value(list, i);
    got = got || g_variant_get_int32(key) == qt_key_escape;
    g_variant_unref(key);
  }
  g_variant_unref(list);
  g_variant_unref(*given);
  if (!got) {
    unregister(*bus);
    g_object_unref(*bus);
    return std::unexpected(std::string("another global shortcut holds Escape"));
  }
  held = new held_state{*bus, 0, std::move(pressed)};
  held->subscription = g_dbus_connection_signal_subscribe(
      *bus, accel_name, "org.kde.kglobalaccel.Component", "globalShortcutPressed", component_path, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, nullptr, nullptr);
  return {};
}

void release_escape() {
  if (!held) return;
  std::unique_ptr<held_state> was(std::exchange(held, nullptr));
  g_dbus_connection_signal_unsubscribe(was->bus, was->subscription);
  unregister(was->bus);
  g_object_unref(was->bus);
}

void release_escape_left_behind() {
  auto bus = session_bus();
  if (!bus) return;
  // Only where the daemon runs: a left-over action is nothing without it.
  GError* error = nullptr;
  GVariant* owner = g_dbus_connection_call_sync(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", accel_name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, call_ms, nullptr, &error);
  if (!owner) {
    g_clear_error(&error);
    g_object_unref(*bus);
    return;
  }
  gboolean runs = FALSE;
  g_variant_get(owner, "(b)", &runs);
  g_variant_unref(owner);
  if (runs) unregister(*bus);
  g_object_unref(*bus);
}

}  // namespace corvane::platform::kde
