// Media players through MPRIS on the session bus: which players exist and their playback status
// follow the bus's signals on the UI thread; the current player's details are asked for when
// read, from a pool thread.
#include <gio/gio.h>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include "base/log.hpp"
#include "platform/linux/dbus/mpris_report.hpp"
#include "platform/media_players.hpp"

namespace corvane::platform {
namespace {

constexpr const char* mpris_prefix = "org.mpris.MediaPlayer2.";
constexpr const char* mpris_path = "/org/mpris/MediaPlayer2";
constexpr const char* player_iface = "org.mpris.MediaPlayer2.Player";
constexpr const char* root_iface = "org.mpris.MediaPlayer2";
// A player that does not answer within this is treated as having nothing to say.
constexpr int call_timeout_ms = 1500;

std::int64_t unix_ms_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct player_entry {
  std::string owner;  // the unique name its signals come from
  bool playing = false;
  bool paused = false;
  std::uint64_t started = 0;  // when it last started playing
  std::uint64_t changed = 0;  // when its status last changed (or it appeared)
};

std::string variant_string(GVariant* v) {
  if (!v) return {};
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(v, nullptr);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize n = 0;
    const gchar** items = g_variant_get_strv(v, &n);
    std::string joined;
    for (gsize i = 0; i < n; ++i) {
      if (!joined.empty()) joined += ", ";
      joined += items[i];
    }
    g_free(items);
    return joined;
  }
  return {};
}

std::int64_t variant_int(GVariant* v) {
  if (!v) return 0;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64)) {
    const auto u = g_variant_get_uint64(v);
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) {
    // A player's double may lie outside the 64-bit range or be no number at all; converting
    // such a value as it is would be undefined, so it is held at the limits.
    const double d = g_variant_get_double(v);
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

// Looks a key up in an a{sv} dictionary; the caller unrefs the result.
GVariant* lookup(GVariant* dict, const char* key) {
  if (!dict || !g_variant_is_of_type(dict, G_VARIANT_TYPE_VARDICT)) return nullptr;
  return g_variant_lookup_value(dict, key, nullptr);
}

std::string dict_string(GVariant* dict, const char* key) {
  GVariant* v = lookup(dict, key);
  std::string s = variant_string(v);
  if (v) g_variant_unref(v);
  return s;
}

std::int64_t dict_int(GVariant* dict, const char* key) {
  GVariant* v = lookup(dict, key);
  const std::int64_t n = variant_int(v);
  if (v) g_variant_unref(v);
  return n;
}

}  // namespace

void read_player_properties(GVariant* player, GVariant* root, player_report& report) {
  GVariant* meta = lookup(player, "Metadata");
  report.title = dict_string(meta, "xesam:title");
  report.artist = dict_string(meta, "xesam:artist");
  report.album = dict_string(meta, "xesam:album");
  report.art_url = dict_string(meta, "mpris:artUrl");
  report.length_us = dict_int(meta, "mpris:length");
  if (meta) g_variant_unref(meta);
  report.playing = dict_string(player, "PlaybackStatus") == "Playing";
  report.position_us = dict_int(player, "Position");
  report.identity = dict_string(root, "Identity");
  report.desktop_entry = dict_string(root, "DesktopEntry");
}

namespace {

// GetAll of one interface, blocking, as an a{sv}; null when the player does not answer.
GVariant* get_all(GDBusConnection* bus, const std::string& name, const char* iface) {
  GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), mpris_path, "org.freedesktop.DBus.Properties",
                                                "GetAll", g_variant_new("(s)", iface), G_VARIANT_TYPE("(a{sv})"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, nullptr);
  if (!reply) return nullptr;
  GVariant* dict = g_variant_get_child_value(reply, 0);
  g_variant_unref(reply);
  return dict;
}

class mpris_players final : public media_players, public std::enable_shared_from_this<mpris_players> {
 public:
  explicit mpris_players(std::function<void()> on_change) : on_change_(std::move(on_change)) {}
  ~mpris_players() override {
    if (!bus_) return;
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    g_object_unref(bus_);
  }

  // The bus is set once, on the UI thread, before any player is known; readers on other threads
  // reach it only through a player name taken under lock_, so they see it set.
  void start(GDBusConnection* bus) {
    bus_ = bus;
    subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
              &mpris_players::on_owner_changed);
    subscribe(nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", mpris_path,
              &mpris_players::on_properties_changed);
    subscribe(nullptr, player_iface, "Seeked", mpris_path, &mpris_players::on_seeked);
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           &mpris_players::on_names, keep_alive());
  }

  std::optional<player_report> read_current() override {
    auto name = current_name();
    if (!name) return std::nullopt;
    player_report report;
    report.bus_name = name->substr(std::string_view(mpris_prefix).size());
    GVariant* player = get_all(bus_, *name, player_iface);
    if (!player) return std::nullopt;
    report.sampled_unix_ms = unix_ms_now();
    GVariant* root = get_all(bus_, *name, root_iface);
    read_player_properties(player, root, report);
    g_variant_unref(player);
    if (root) g_variant_unref(root);
    return report;
  }

  bool has_current() override { return current_name().has_value(); }

  std::expected<void, std::pair<call_error, std::string>> call_current(std::string_view method) override {
    auto name = current_name();
    if (!name) return std::unexpected(std::pair{call_error::no_player, std::string()});
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, name->c_str(), mpris_path, player_iface,
                                                  std::string(method).c_str(), nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, &error);
    if (!reply) {
      std::string text = error ? error->message : "no reply";
      if (error) g_error_free(error);
      return std::unexpected(std::pair{call_error::failed, std::move(text)});
    }
    g_variant_unref(reply);
    return {};
  }

 private:
  using signal_fn = void (mpris_players::*)(const char* sender, GVariant* parameters);

  struct subscription {
    std::shared_ptr<mpris_players> self;
    signal_fn fn;
  };

  void subscribe(const char* sender, const char* iface, const char* member, const char* path, signal_fn fn) {
    auto* sub = new subscription{shared_from_this(), fn};
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_, sender, iface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char* sender, const char*, const char*, const char*, GVariant* parameters,
           gpointer data) {
          auto* s = static_cast<subscription*>(data);
          (s->self.get()->*(s->fn))(sender, parameters);
        },
        sub, [](gpointer data) { delete static_cast<subscription*>(data); }));
  }

  // A strong reference for one asynchronous call, released by the call's own handler.
  gpointer keep_alive() { return new std::shared_ptr<mpris_players>(shared_from_this()); }
  static std::shared_ptr<mpris_players> take(gpointer data) {
    auto* held = static_cast<std::shared_ptr<mpris_players>*>(data);
    auto self = std::move(*held);
    delete held;
    return self;
  }

  std::optional<std::string> current_name() {
    std::lock_guard hold(lock_);
    const std::pair<const std::string, player_entry>* best = nullptr;
    for (const auto& p : players_) {
      if (p.second.playing && (!best || !best->second.playing || p.second.started > best->second.started))
        best = &p;
      else if (!p.second.playing && p.second.paused && (!best || (!best->second.playing && p.second.changed > best->second.changed)))
        best = &p;
    }
    if (!best) return std::nullopt;
    return best->first;
  }

  // Status of one player from a PlaybackStatus text; true when it changed.
  bool set_status(const std::string& name, const std::string& status) {
    std::lock_guard hold(lock_);
    auto it = players_.find(name);
    if (it == players_.end()) return false;
    auto& p = it->second;
    const bool playing = status == "Playing", paused = status == "Paused";
    if (playing == p.playing && paused == p.paused) return false;
    p.changed = ++clock_;
    if (playing && !p.playing) p.started = clock_;
    p.playing = playing;
    p.paused = paused;
    return true;
  }

  std::optional<std::string> name_of_owner(const char* owner) {
    if (!owner) return std::nullopt;
    std::lock_guard hold(lock_);
    for (const auto& [name, p] : players_)
      if (p.owner == owner) return name;
    return std::nullopt;
  }

  void add_player(const std::string& name, const std::string& owner) {
    {
      std::lock_guard hold(lock_);
      players_[name] = player_entry{.owner = owner, .changed = ++clock_};
    }
    // Its status decides whether it becomes current; ask for it without waiting.
    auto* job = new std::pair<std::shared_ptr<mpris_players>, std::string>(shared_from_this(), name);
    g_dbus_connection_call(
        bus_, name.c_str(), mpris_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", player_iface, "PlaybackStatus"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        call_timeout_ms, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::pair<std::shared_ptr<mpris_players>, std::string>> job(
              static_cast<std::pair<std::shared_ptr<mpris_players>, std::string>*>(data));
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (reply) {
            GVariant* inner = nullptr;
            g_variant_get(reply, "(v)", &inner);
            job->first->set_status(job->second, variant_string(inner));
            g_variant_unref(inner);
            g_variant_unref(reply);
          }
          job->first->on_change_();
        },
        job);
  }

  void on_owner_changed(const char*, GVariant* parameters) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    if (!g_str_has_prefix(name, mpris_prefix)) return;
    if (*old_owner) {
      std::lock_guard hold(lock_);
      players_.erase(name);
    }
    if (*new_owner)
      add_player(name, new_owner);
    else
      on_change_();
  }

  void on_properties_changed(const char* sender, GVariant* parameters) {
    auto name = name_of_owner(sender);
    if (!name) return;
    const char* iface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &iface, &changed, nullptr);
    bool matters = false;
    if (GVariant* status = lookup(changed, "PlaybackStatus")) {
      set_status(*name, variant_string(status));
      g_variant_unref(status);
      matters = true;
    }
    if (GVariant* meta = lookup(changed, "Metadata")) {
      g_variant_unref(meta);
      matters = true;
    }
    g_variant_unref(changed);
    if (matters) on_change_();
  }

  void on_seeked(const char* sender, GVariant*) {
    if (name_of_owner(sender)) on_change_();
  }

  static void on_names(GObject* source, GAsyncResult* result, gpointer data) {
    auto self = take(data);
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply) return;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const char* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) {
      if (!g_str_has_prefix(name, mpris_prefix)) continue;
      auto* job = new std::pair<std::shared_ptr<mpris_players>, std::string>(self, name);
      g_dbus_connection_call(
          self->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
          g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::pair<std::shared_ptr<mpris_players>, std::string>> job(
                static_cast<std::pair<std::shared_ptr<mpris_players>, std::string>*>(data));
            GVariant* owner = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (!owner) return;
            const char* unique = nullptr;
            g_variant_get(owner, "(&s)", &unique);
            if (!job->first->name_of_owner(unique)) job->first->add_player(job->second, unique);
            g_variant_unref(owner);
          },
          job);
    }
    g_variant_iter_free(names);
    g_variant_unref(reply);
  }

  GDBusConnection* bus_ = nullptr;
  std::function<void()> on_change_;
  std::vector<guint> subscriptions_;
  std::mutex lock_;
  std::map<std::string, player_entry> players_;
  std::uint64_t clock_ = 0;
};

}  // namespace

std::shared_ptr<media_players> watch_media_players(std::function<void()> on_change) {
  auto players = std::make_shared<mpris_players>(std::move(on_change));
  // Connected without waiting: until the bus answers there is simply no player.
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<mpris_players>> players(static_cast<std::shared_ptr<mpris_players>*>(data));
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (!bus) {
          log_line(std::string("음악 정보를 못 받아요: ") + (error ? error->message : "no session bus"));
          if (error) g_error_free(error);
          return;
        }
        (*players)->start(bus);
      },
      new std::shared_ptr<mpris_players>(players));
  return players;
}

}  // namespace corvane::platform
