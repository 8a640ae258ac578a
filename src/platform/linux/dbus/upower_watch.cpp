// Power from UPower on the system bus: the daemon's OnBattery and its display device, the
// composite battery that desktops show.
#include <gio/gio.h>

#include "base/log.hpp"
#include "platform/status_sources.hpp"

namespace corvane::platform {
namespace {

constexpr const char* upower_name = "org.freedesktop.UPower";
constexpr unsigned device_type_battery = 2;

// Lives while the handle or a pending proxy creation holds it.
struct power_core {
  // Null once the handle is gone, which makes report() return without doing anything.
  std::function<void(const power_reading&)> on_change;
  GDBusProxy* daemon = nullptr;
  GDBusProxy* display = nullptr;
  // Shared by report() and made(), so a core logs at most one message about missing power news,
  // whichever notices first.
  bool told_missing = false;

  ~power_core() {
    for (GDBusProxy* p : {daemon, display})
      if (p) {
        // The handlers carry a raw pointer to this core, and the unref need not be the proxy's
        // last, so they are cut first.
        g_signal_handlers_disconnect_by_data(p, this);
        g_object_unref(p);
      }
  }

  static bool bool_property(GDBusProxy* p, const char* name) {
    GVariant* v = p ? g_dbus_proxy_get_cached_property(p, name) : nullptr;
    bool value = v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
    if (v) g_variant_unref(v);
    return value;
  }

  // Rebuilds the whole reading from the proxies' cached properties, without a bus round trip. The
  // two creations finish in either order: the first to finish stops at this guard, and the second
  // sends the first reading.
  void report() {
    if (!daemon || !display || !on_change) return;
    gchar* owner = g_dbus_proxy_get_name_owner(daemon);
    // A proxy is created even when no daemon runs, so absence shows as a missing name owner.
    // Returning here keeps an empty cache from passing as a reading of mains power without a
    // battery.
    if (!owner) {
      if (!told_missing) log_fixed("UPower가 없어서 전원 알림을 못 받아요");
      told_missing = true;
      return;
    }
    g_free(owner);
    power_reading r;
    r.on_battery = bool_property(daemon, "OnBattery");
    GVariant* type = g_dbus_proxy_get_cached_property(display, "Type");
    const bool is_battery = type && g_variant_is_of_type(type, G_VARIANT_TYPE_UINT32) &&
                            g_variant_get_uint32(type) == device_type_battery;
    if (type) g_variant_unref(type);
    // A display device of another type counts as no battery, even if its IsPresent is true.
    r.battery_present = is_battery && bool_property(display, "IsPresent");
    if (GVariant* pct = g_dbus_proxy_get_cached_property(display, "Percentage")) {
      if (g_variant_is_of_type(pct, G_VARIANT_TYPE_DOUBLE)) r.percentage = g_variant_get_double(pct);
      g_variant_unref(pct);
    }
    on_change(r);
  }

  void made(bool is_daemon, GAsyncResult* result) {
    GError* error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
    if (!proxy) {
      if (!told_missing && on_change) log_line(std::string("전원 알림을 못 받아요: ") + (error ? error->message : ""));
      told_missing = true;
      if (error) g_error_free(error);
      return;
    }
    (is_daemon ? daemon : display) = proxy;
    g_signal_connect_swapped(proxy, "g-properties-changed", G_CALLBACK(+[](power_core* self) { self->report(); }), this);
    // Fires when UPower starts or stops later on, so a daemon that appears late still gets its
    // reading through.
    g_signal_connect_swapped(proxy, "notify::g-name-owner", G_CALLBACK(+[](power_core* self) { self->report(); }), this);
    report();
  }
};

struct power_watch final : watch_handle {
  std::shared_ptr<power_core> core = std::make_shared<power_core>();
  ~power_watch() override { core->on_change = nullptr; }
};

void make_proxy(const std::shared_ptr<power_core>& core, bool is_daemon) {
  struct job {
    // Keeps the core alive until the callback has run, even if the handle is dropped first. made()
    // then still stores the proxy, and the core's destructor releases it when the job goes.
    std::shared_ptr<power_core> core;
    bool is_daemon;
  };
  g_dbus_proxy_new_for_bus(
      G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, nullptr, upower_name,
      is_daemon ? "/org/freedesktop/UPower" : "/org/freedesktop/UPower/devices/DisplayDevice",
      is_daemon ? "org.freedesktop.UPower" : "org.freedesktop.UPower.Device", nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<job> j(static_cast<job*>(data));
        j->core->made(j->is_daemon, result);
      },
      new job{core, is_daemon});
}

}  // namespace

std::unique_ptr<watch_handle> start_power_watch(std::function<void(const power_reading&)> on_change) {
  auto watch = std::make_unique<power_watch>();
  watch->core->on_change = std::move(on_change);
  make_proxy(watch->core, true);
  make_proxy(watch->core, false);
  return watch;
}

}  // namespace corvane::platform
