// The GlobalShortcuts portal, on a session bus connection of its own: the host registry must
// hear the app's id before any other portal call on a connection, and GTK may already have used
// the shared one. Each request answers through a Response signal on a path made from the
// connection's name and a token of ours, so the signal is listened for before the call goes out.
#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/global_shortcuts.hpp"
#include "platform/linux/portal/request.hpp"

namespace corvane::platform {
namespace {

using portal::desktop_bus_name;
using portal::desktop_object_path;
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";

std::string message_of(const GError* error) {
  if (!error) return "no answer";
  // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: …" reads better without its prefix.
  GError* copy = g_error_copy(error);
  g_dbus_error_strip_remote_error(copy);
  std::string text = copy->message;
  g_error_free(copy);
  return text;
}

// The keys bound to `id` in a portal's a(sa{sv}) list, "" when the list has none for it.
std::string trigger_in(GVariant* shortcuts, const std::string& id) {
  if (!shortcuts || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return {};
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* name = nullptr;
  GVariant* details = nullptr;
  std::string trigger;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &name, &details)) {
    const char* described = nullptr;
    if (id == name && g_variant_lookup(details, "trigger_description", "&s", &described) && described)
      trigger = described;
    g_variant_unref(details);
  }
  return trigger;
}

struct shortcut_core;
using response_fn = void (*)(shortcut_core&, guint32 code, GVariant* results);
using reply_fn = void (*)(shortcut_core&, GVariant* reply, const GError* error);

// Lives while the handle or a pending call holds it; once the handle is gone `closed` keeps
// late answers from reaching the caller.
struct shortcut_core : std::enable_shared_from_this<shortcut_core> {
  std::string app_id;
  portal_shortcut shortcut;
  portal_shortcut_events events;
  GCancellable* cancel = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  std::vector<guint> subscriptions;
  guint response_subscription = 0;
  std::string request_path;
  response_fn on_response = nullptr;
  std::string session;
  bool told_unavailable = false;
  std::optional<std::string> told_trigger;
  bool closed = false;

  ~shortcut_core() {
    g_object_unref(cancel);
    if (bus) g_object_unref(bus);
  }

  void unavailable(const std::string& why) {
    if (closed || told_unavailable || told_trigger) return;
    told_unavailable = true;
    if (events.unavailable) events.unavailable(why);
  }

  void tell_trigger(const std::string& trigger) {
    if (closed || told_trigger == trigger) return;
    if (trigger.empty() && !told_trigger) {
      unavailable("the desktop bound no keys to the shortcut");
      return;
    }
    told_trigger = trigger;
    if (events.bound) events.bound(trigger);
  }

  // Signals reach the core through a weak reference, so a signal already queued when the
  // handle goes finds nothing.
  guint subscribe(const char* interface, const char* member, const char* path, GDBusSignalCallback callback) {
    return g_dbus_connection_signal_subscribe(
        bus, desktop_bus_name, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback,
        new std::weak_ptr<shortcut_core>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<shortcut_core>*>(data); });
  }

  static std::shared_ptr<shortcut_core> from(gpointer data) {
    return static_cast<std::weak_ptr<shortcut_core>*>(data)->lock();
  }

  void call(const char* path, const char* interface, const char* method, GVariant* args, const GVariantType* reply_type,
            reply_fn done) {
    struct job {
      std::shared_ptr<shortcut_core> core;
      reply_fn done;
    };
    g_dbus_connection_call(
        bus, desktop_bus_name, path, interface, method, args, reply_type, G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<job> j(static_cast<job*>(data));
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (!j->core->closed) j->done(*j->core, reply, error);
          if (reply) g_variant_unref(reply);
          if (error) g_error_free(error);
        },
        new job{shared_from_this(), done});
  }

  void listen_for_response(const std::string& path) {
    if (response_subscription) g_dbus_connection_signal_unsubscribe(bus, response_subscription);
    request_path = path;
    response_subscription = subscribe(
        "org.freedesktop.portal.Request", "Response", path.c_str(),
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer data) {
          auto core = from(data);
          if (!core || core->closed || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
          guint32 code = 0;
          GVariant* results = nullptr;
          g_variant_get(params, "(u@a{sv})", &code, &results);
          auto answer = std::exchange(core->on_response, nullptr);
          g_dbus_connection_signal_unsubscribe(core->bus, std::exchange(core->response_subscription, 0));
          if (answer) answer(*core, code, results);
          g_variant_unref(results);
        });
  }

  // A portal request: the Response is listened for on the path the portal will use before the
  // call goes out; an older portal that answers with another path is followed there.
  void request(const char* method, GVariant* args, const std::string& token, response_fn answer) {
    listen_for_response(portal::request_path(g_dbus_connection_get_unique_name(bus), token));
    on_response = answer;
    call(desktop_object_path, shortcuts_interface, method, args, G_VARIANT_TYPE("(o)"),
         [](shortcut_core& core, GVariant* reply, const GError* error) {
           if (!reply) {
             core.on_response = nullptr;
             core.unavailable("the portal refused the call: " + message_of(error));
             return;
           }
           const char* handle = nullptr;
           g_variant_get(reply, "(&o)", &handle);
           if (core.on_response && handle != core.request_path) core.listen_for_response(handle);
         });
  }

  void start() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) {
      unavailable("there is no session bus");
      return;
    }
    struct job {
      std::shared_ptr<shortcut_core> core;
    };
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<job> j(static_cast<job*>(data));
          GError* error = nullptr;
          GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
          if (!bus || j->core->closed) {
            if (!j->core->closed) j->core->unavailable("the session bus did not answer: " + message_of(error));
            if (bus) g_object_unref(bus);
            if (error) g_error_free(error);
            return;
          }
          g_dbus_connection_set_exit_on_close(bus, false);
          j->core->bus = bus;
          j->core->register_app();
        },
        new job{shared_from_this()});
    g_free(address);
  }

  // The host registry gives a desktop the app's id (and so its name and icon in the shortcut
  // settings); portals older than it answer with an error, which changes nothing else.
  void register_app() {
    call(desktop_object_path, "org.freedesktop.host.portal.Registry", "Register",
         g_variant_new("(s@a{sv})", app_id.c_str(), g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)), nullptr,
         [](shortcut_core& core, GVariant*, const GError*) { core.read_version(); });
  }

  void read_version() {
    call(desktop_object_path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", shortcuts_interface, "version"),
         G_VARIANT_TYPE("(v)"), [](shortcut_core& core, GVariant* reply, const GError* error) {
           if (!reply) {
             core.unavailable("the desktop portal has no GlobalShortcuts: " + message_of(error));
             return;
           }
           core.listen_for_shortcuts();
           core.create_session();
         });
  }

  void listen_for_shortcuts() {
    subscriptions.push_back(subscribe(
        shortcuts_interface, "Activated", desktop_object_path,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer data) {
          auto core = from(data);
          if (!core || core->closed || !g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
          const char* session = nullptr;
          const char* id = nullptr;
          g_variant_get(params, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
          if (session == core->session && id == core->shortcut.id && core->events.activated) core->events.activated();
        }));
    subscriptions.push_back(subscribe(
        shortcuts_interface, "ShortcutsChanged", desktop_object_path,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer data) {
          auto core = from(data);
          if (!core || core->closed || !g_variant_is_of_type(params, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
          const char* session = nullptr;
          GVariant* shortcuts = nullptr;
          g_variant_get(params, "(&o@a(sa{sv}))", &session, &shortcuts);
          if (session == core->session) core->tell_trigger(trigger_in(shortcuts, core->shortcut.id));
          g_variant_unref(shortcuts);
        }));
  }

  void create_session() {
    const std::string token = portal::new_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("corvane_session"));
    request("CreateSession", g_variant_new("(a{sv})", &options), token,
            [](shortcut_core& core, guint32 code, GVariant* results) {
              GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
              // Documented as a string for historical reasons; an object path is taken too.
              if (code == 0 && handle &&
                  (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)) &&
                  g_variant_is_object_path(g_variant_get_string(handle, nullptr))) {
                core.session = g_variant_get_string(handle, nullptr);
                core.listen_for_session_end();
                core.bind();
              } else {
                core.unavailable(code == 0 ? "the portal gave no session" : "the desktop refused a shortcut session");
              }
              if (handle) g_variant_unref(handle);
            });
  }

  void listen_for_session_end() {
    subscriptions.push_back(subscribe(
        "org.freedesktop.portal.Session", "Closed", session.c_str(),
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
          auto core = from(data);
          if (!core || core->closed) return;
          core->session.clear();
          if (core->told_trigger) core->tell_trigger("");
          else core->unavailable("the desktop closed the shortcut session");
        }));
  }

  void bind() {
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
    if (!shortcut.preferred_trigger.empty())
      g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                            g_variant_new_string(shortcut.preferred_trigger.c_str()));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &details);
    const std::string token = portal::new_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &list, "", &options), token,
            [](shortcut_core& core, guint32 code, GVariant* results) {
              if (code != 0) {
                core.unavailable(code == 1 ? "the shortcut was refused" : "the desktop ended the shortcut request");
                return;
              }
              GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
              core.tell_trigger(trigger_in(shortcuts, core.shortcut.id));
              if (shortcuts) g_variant_unref(shortcuts);
            });
  }
};

struct portal_session final : portal_shortcut_session {
  std::shared_ptr<shortcut_core> core;

  ~portal_session() override {
    core->closed = true;
    core->events = {};
    g_cancellable_cancel(core->cancel);
    GDBusConnection* bus = core->bus;
    if (!bus) return;
    for (guint id : core->subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
    if (core->response_subscription) g_dbus_connection_signal_unsubscribe(bus, core->response_subscription);
    if (!core->session.empty())
      g_dbus_connection_call(bus, desktop_bus_name, core->session.c_str(), "org.freedesktop.portal.Session", "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    // A close drops what is still queued: it waits for the flush. Should the loop end first, the
    // portal ends whatever a vanished peer left open.
    g_dbus_connection_flush(
        bus, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
          g_dbus_connection_close(G_DBUS_CONNECTION(source), nullptr, nullptr, nullptr);
        },
        nullptr);
  }
};

}  // namespace

std::unique_ptr<portal_shortcut_session> bind_portal_shortcut(std::string app_id, portal_shortcut shortcut,
                                                              portal_shortcut_events events) {
  auto session = std::make_unique<portal_session>();
  session->core = std::make_shared<shortcut_core>();
  session->core->app_id = std::move(app_id);
  session->core->shortcut = std::move(shortcut);
  session->core->events = std::move(events);
  session->core->start();
  return session;
}

}  // namespace corvane::platform
