// The watchers against the real things, started by with-desktop-buses inside with-xvfb: a fake
// MPRIS player on the session bus, UPower's mock on a private system bus, a PulseAudio server
// with two null outputs, a fake camera file held open by a child, a Downloads folder, and the
// X clipboard owned by a second client.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/event_names.hpp"
#include "platform/clipboard_watch.hpp"
#include "platform/process.hpp"
#include "platform/status_sources.hpp"
#include "services/clipboard/clip.hpp"
#include "services/media/media_watch.hpp"
#include "services/status/camera.hpp"
#include "services/status/downloads.hpp"
#include "services/status/watchers.hpp"
#include "recording_sink.hpp"

namespace {

using namespace corvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the UI thread's main loop until pred holds or the time is up. The limit leaves room for a
// loaded machine (the sources are other processes: a player, UPower's mock, the sound server); it
// costs nothing while the event comes.
template <class Pred>
bool pump_until(Pred pred, std::chrono::milliseconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}
void pump_for(std::chrono::milliseconds d) {
  pump_until([] { return false; }, d);
}

// What a case saw, for its failure message: every payload, one a line.
std::string listed(const std::vector<std::string>& payloads) {
  std::string out = "seen " + std::to_string(payloads.size()) + ":";
  for (const auto& p : payloads) out += "\n  " + p;
  return out;
}

platform::child_process start(std::vector<std::string> argv, bool with_stdin = false) {
  auto child = platform::spawn({.argv = std::move(argv), .pipe_stdin = with_stdin, .pipe_stdout = true, .pipe_stderr = false});
  if (!child) throw std::runtime_error(child.error());
  return std::move(*child);
}

std::string read_line(platform::child_process& child) {
  std::string line;
  char c;
  while (::read(child.stdout_pipe().get(), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void run(std::vector<std::string> argv) {
  auto child = start(std::move(argv));
  child.wait();
}

struct temp_dir {
  fs::path path;
  temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "corvane-sources-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~temp_dir() { fs::remove_all(path); }
};

// Each case records into its own sink and waits with the UI thread's loop turning.
struct sources : testing::Test {
  std::shared_ptr<recording_sink> sink = std::make_shared<recording_sink>();
  std::shared_ptr<status::sys_publisher> out = std::make_shared<status::sys_publisher>(sink);
  asio::thread_pool pool{2};
  std::function<void(std::function<void()>)> post = [this](std::function<void()> job) { asio::post(pool, std::move(job)); };
  temp_dir dir;

  void TearDown() override { pool.join(); }

  std::vector<std::string> sys() { return sink->payloads(event_names::sys); }
  // Waits for the n-th event of name, then a while longer so that a duplicate would show.
  // The time the event took from the call (made right after the change) is printed, not
  // checked: the machine's load decides it.
  std::vector<std::string> settle(std::string_view name, std::size_t n) {
    const auto asked = std::chrono::steady_clock::now();
    if (pump_until([&] { return sink->payloads(name).size() >= n; })) {
      std::size_t seen = 0;
      for (const auto& e : sink->events())
        if (e.name == name && ++seen == n)
          std::printf("  %s #%zu after %lld ms\n", std::string(name).c_str(), n,
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(e.at - asked).count()));
    }
    pump_for(300ms);
    return sink->payloads(name);
  }
};

TEST_F(sources, media_follows_a_player_through_play_pause_track_and_leaving) {
  {
    std::ofstream(dir.path / "one.png", std::ios::binary) << "\x89PNG-one";
    std::ofstream(dir.path / "two.png", std::ios::binary) << "\x89PNG-two";
  }
  auto watch = std::make_shared<media::media_watch>(sink, media::default_hooks(post));
  auto players = platform::watch_media_players([watch] { watch->players_changed(); });
  ASSERT_TRUE(players);
  watch->attach(players);

  auto player = start({"/usr/bin/python3", CORVANE_TESTS_DIR "/fake_mpris_player.py", "fakeplayer"}, true);
  ASSERT_EQ(read_line(player), "ready");
  auto say = [&](const std::string& line) {
    const std::string l = line + "\n";
    ASSERT_EQ(::write(player.stdin_pipe().get(), l.data(), l.size()), static_cast<ssize_t>(l.size()));
    ASSERT_EQ(read_line(player), "done");
  };
  const std::string one = "file://" + (dir.path / "one.png").string();
  const std::string two = "file://" + (dir.path / "two.png").string();
  say("track One|Band|First|200000000|" + one);
  pump_for(200ms);
  EXPECT_TRUE(sink->payloads(event_names::media).empty()) << "a stopped player is not current";

  say("play");
  auto events = settle(event_names::media, 1);
  ASSERT_EQ(events.size(), 1u) << listed(events);
  EXPECT_NE(events[0].find(R"("app":"Fake fakeplayer","title":"One","artist":"Band","album":"First","playing":true)"),
            std::string::npos) << events[0];
  EXPECT_NE(events[0].find(R"("durMs":200000)"), std::string::npos);
  EXPECT_NE(events[0].find(R"("thumb":"data:image/png;base64,iVBORy1vbmU=")"), std::string::npos) << events[0];

  auto now = watch->read_now_playing();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->title, "One");
  ASSERT_TRUE(watch->control("next"));
  EXPECT_EQ(read_line(player), "called Next");

  say("pause");
  events = settle(event_names::media, 2);
  ASSERT_EQ(events.size(), 2u) << listed(events);
  EXPECT_NE(events[1].find(R"("playing":false)"), std::string::npos);

  say("track Two|Band|First|100000000|" + two);
  events = settle(event_names::media, 3);
  ASSERT_EQ(events.size(), 3u) << listed(events);
  EXPECT_NE(events[2].find(R"("title":"Two")"), std::string::npos);
  EXPECT_NE(events[2].find("iVBORy10d28="), std::string::npos) << "the new cover";

  say("quit");
  player.wait();
  events = settle(event_names::media, 4);
  ASSERT_EQ(events.size(), 4u) << listed(events);
  EXPECT_EQ(events[3], "null");
  EXPECT_EQ(watch->control("toggle").error(), "재생 중인 음악이 없어요");
}

GDBusConnection* system_bus() { return g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr); }

void call(GDBusConnection* bus, const char* path, const char* iface, const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.UPower", path, iface, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  ASSERT_TRUE(reply) << (error ? error->message : "");
  g_variant_unref(reply);
}

TEST_F(sources, power_follows_upower_plug_unplug_and_level) {
  auto mock = start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower"});
  GDBusConnection* bus = system_bus();
  ASSERT_TRUE(bus);
  ASSERT_TRUE(pump_until([&] {
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "NameHasOwner", g_variant_new("(s)", "org.freedesktop.UPower"),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean has = FALSE;
    if (r) g_variant_get(r, "(b)", &has), g_variant_unref(r);
    return has == TRUE;
  }));
  const char* display = "/org/freedesktop/UPower/devices/DisplayDevice";
  call(bus, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", "SetupDisplayDevice",
       g_variant_new("(uuddddxxbsu)", 2u, 1u, 80.0, 40.0, 50.0, 0.0, 0, 0, TRUE, "battery", 1u));

  auto watch = platform::start_power_watch([this](const platform::power_reading& r) { out->publish_power(status::power_from(r)); });
  auto events = settle(event_names::sys, 1);
  ASSERT_EQ(events.size(), 1u) << listed(events);
  EXPECT_EQ(events[0], R"({"kind":"power","ac":true,"pct":80,"battery":true})");

  call(bus, "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
       g_variant_new("(ssv)", "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(TRUE)));
  events = settle(event_names::sys, 2);
  ASSERT_EQ(events.size(), 2u) << listed(events);
  EXPECT_EQ(events[1], R"({"kind":"power","ac":false,"pct":80,"battery":true})");

  auto set_percentage = [&](double pct) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "Percentage", g_variant_new_double(pct));
    call(bus, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", "SetDeviceProperties",
         g_variant_new("(oa{sv})", display, &props));
  };
  set_percentage(79.0);
  events = settle(event_names::sys, 3);
  ASSERT_EQ(events.size(), 3u) << listed(events);
  EXPECT_EQ(events[2], R"({"kind":"power","ac":false,"pct":79,"battery":true})");
  set_percentage(79.2);  // rounds to the same level: nothing new
  call(bus, "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
       g_variant_new("(ssv)", "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(FALSE)));
  events = settle(event_names::sys, 4);
  ASSERT_EQ(events.size(), 4u) << listed(events);
  EXPECT_EQ(events[3], R"({"kind":"power","ac":true,"pct":79,"battery":true})");
  watch.reset();
  g_object_unref(bus);
}

TEST_F(sources, audio_reports_the_output_switch_the_volume_and_a_recording_app) {
  auto watch = platform::start_audio_watch({
      .default_output = [this](const std::string& name) { out->emit(status::audio_event{name}); },
      .volume = [this](float level, bool muted) { out->emit(status::volume_event{level, muted}); },
      .recording = [this](const std::vector<platform::recording_app>& apps) { out->set_mic(status::mic_apps(apps)); },
  });
  ASSERT_TRUE(watch);
  auto events = settle(event_names::sys, 1);
  ASSERT_EQ(events.size(), 1u) << "only the first privacy state at start" << "\n" << listed(events);
  EXPECT_EQ(events[0], R"({"kind":"privacy","mic":[],"cam":[]})");

  run({"/usr/bin/pactl", "set-default-sink", "headphones"});
  events = settle(event_names::sys, 2);
  ASSERT_EQ(events.size(), 2u) << listed(events);
  EXPECT_EQ(events[1], R"({"kind":"audio","name":"Headphones"})");

  run({"/usr/bin/pactl", "set-sink-volume", "headphones", "50%"});
  events = settle(event_names::sys, 3);
  ASSERT_EQ(events.size(), 3u) << listed(events);
  EXPECT_EQ(events[2], R"({"kind":"volume","level":0.5,"muted":false})");
  run({"/usr/bin/pactl", "set-sink-mute", "headphones", "1"});
  events = settle(event_names::sys, 4);
  ASSERT_EQ(events.size(), 4u) << listed(events);
  EXPECT_NE(events[3].find(R"("muted":true)"), std::string::npos);
  run({"/usr/bin/pactl", "set-sink-volume", "speakers", "20%"});  // not the default output
  pump_for(200ms);
  EXPECT_EQ(sys().size(), 4u);

  auto recorder = start({"/usr/bin/parecord", "--device=headphones.monitor", "/dev/null"});
  events = settle(event_names::sys, 5);
  ASSERT_EQ(events.size(), 5u) << listed(events);
  EXPECT_EQ(events[4], R"({"kind":"privacy","mic":["parecord"],"cam":[]})");
  recorder.kill_group();
  recorder.wait();
  events = settle(event_names::sys, 6);
  ASSERT_EQ(events.size(), 6u) << listed(events);
  EXPECT_EQ(events[5], R"({"kind":"privacy","mic":[],"cam":[]})");
}

// The sound server restarts (a server of the test's own, on a socket of its own): a recording
// app's dot goes out while it is away, and once it is back the watch follows it again.
TEST_F(sources, audio_is_watched_again_after_the_sound_server_restarts) {
  const std::string server = "unix:" + (dir.path / "pulse").string();
  auto env = platform::current_environment();
  // Off the session bus too, where the first server holds the name a second one would want: on
  // one that refuses, since with none at all and a display set, libdbus starts a bus of its own
  // (dbus-launch) that outlives the test.
  std::erase_if(env, [](const std::string& entry) {
    return entry.starts_with("PULSE_") || entry.starts_with("DBUS_SESSION_BUS_ADDRESS=");
  });
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/corvane-no-session-bus");
  env.push_back("PULSE_RUNTIME_PATH=" + (dir.path / "pulse-runtime").string());
  env.push_back("PULSE_STATE_PATH=" + (dir.path / "pulse-state").string());
  env.push_back("PULSE_SERVER=" + server);
  auto in_env = [&](std::vector<std::string> argv) {
    auto child = platform::spawn({.argv = std::move(argv), .environment = env, .pipe_stdout = false, .pipe_stderr = false});
    if (!child) throw std::runtime_error(child.error());
    return std::move(*child);
  };
  auto start_server = [&] {
    auto child = in_env({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm",
                         "--use-pid-file=no", "-L", "module-null-sink sink_name=speakers",
                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + (dir.path / "pulse").string()});
    EXPECT_TRUE(pump_until([&] { return in_env({"/usr/bin/pactl", "info"}).wait() == 0; }, 60s)) << "no sound server";
    return child;
  };
  auto pulse = start_server();
  // libpulse reads the variable at every connection, the watch's later ones too.
  const std::string others = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
  ::setenv("PULSE_SERVER", server.c_str(), 1);
  struct restore {
    std::string value;
    ~restore() { ::setenv("PULSE_SERVER", value.c_str(), 1); }
  } restored{others};
  auto watch = platform::start_audio_watch({
      .volume = [this](float level, bool muted) { out->emit(status::volume_event{level, muted}); },
      .recording = [this](const std::vector<platform::recording_app>& apps) { out->set_mic(status::mic_apps(apps)); },
  });
  ASSERT_TRUE(watch);
  ASSERT_EQ(settle(event_names::sys, 1).size(), 1u) << "the first privacy state\n" << listed(sys());
  auto recorder = in_env({"/usr/bin/parecord", "--device=speakers.monitor", "/dev/null"});
  auto events = settle(event_names::sys, 2);
  ASSERT_EQ(events.size(), 2u) << listed(events);
  EXPECT_EQ(events[1], R"({"kind":"privacy","mic":["parecord"],"cam":[]})");

  pulse.kill_group();
  pulse.wait();
  events = settle(event_names::sys, 3);
  ASSERT_EQ(events.size(), 3u) << "the microphone stays lit" << "\n" << listed(events);
  EXPECT_EQ(events[2], R"({"kind":"privacy","mic":[],"cam":[]})");
  recorder.kill_group();
  recorder.wait();

  pulse = start_server();
  // Once the watch has found the server again (its wait is under a second now), a volume change
  // of the default output reaches the page.
  const auto volume_seen = [&] {
    const auto now = sys();
    return std::any_of(now.begin() + 3, now.end(), [](const std::string& e) { return e.find(R"("kind":"volume")") != std::string::npos; });
  };
  bool louder = false;
  EXPECT_TRUE(pump_until([&] {
    in_env({"/usr/bin/pactl", "set-sink-volume", "speakers", (louder = !louder) ? "60%" : "40%"}).wait();
    pump_for(200ms);
    return volume_seen();
  }, 60s)) << "the watch never came back to the server";
  for (std::size_t i = 3; i < sys().size(); ++i)
    EXPECT_EQ(sys()[i].find(R"("mic":["parecord"])"), std::string::npos) << "a recorder of the old server: " << sys()[i];
  watch.reset();
  pulse.kill_group();
  pulse.wait();
}

// The app's own wiring on a stand-in for /dev: a camera there at start, and one plugged in
// later, each listed while a process holds it; a camera unplugged is no longer looked for.
TEST_F(sources, a_process_holding_a_camera_is_listed_while_it_holds_it) {
  const fs::path devices = dir.path / "dev";
  fs::create_directories(devices);
  std::ofstream(devices / "video0") << "";
  std::ofstream(devices / "vbi0") << "";
  status::watcher_sources from{.device_folder = devices, .downloads = std::nullopt, .post = post};
  auto watches = status::start_watchers(out, from);
  const auto cams = [&] {
    std::vector<std::string> seen;
    for (const auto& e : sys())
      if (auto at = e.find(R"("cam":)"); at != std::string::npos) seen.push_back(e.substr(at));
    return seen;
  };
  const auto wait_cams = [&](std::size_t n) {
    pump_until([&] { return cams().size() >= n; });
    pump_for(300ms);
    return cams();
  };
  EXPECT_EQ(wait_cams(1), std::vector<std::string>{R"("cam":[]})"});

  for (const char* name : {"video0", "video1"}) {
    SCOPED_TRACE(name);
    const std::size_t before = cams().size();
    const fs::path camera = devices / name;
    if (!fs::exists(camera)) std::ofstream(camera) << "";  // plugged in after the start
    pump_for(100ms);
    auto holder = start({"/usr/bin/tail", "-f", camera.string()});
    auto seen = wait_cams(before + 1);
    ASSERT_EQ(seen.size(), before + 1) << listed(seen);
    EXPECT_EQ(seen.back(), R"("cam":["tail"]})");
    holder.kill_group();
    holder.wait();
    seen = wait_cams(before + 2);
    ASSERT_EQ(seen.size(), before + 2) << listed(seen);
    EXPECT_EQ(seen.back(), R"("cam":[]})");
  }
  fs::remove(devices / "video1");
  pump_for(200ms);
  const std::size_t before = cams().size();
  auto other = start({"/usr/bin/tail", "-f", (devices / "vbi0").string()});
  pump_for(500ms);
  EXPECT_EQ(cams().size(), before) << "a node that is no camera";
  other.kill_group();
  other.wait();
}

TEST_F(sources, downloads_start_and_finish_by_their_partial_files) {
  const fs::path folder = dir.path / "Downloads";
  fs::create_directories(folder);
  std::ofstream(folder / "old.zip.part") << "under way before the start";
  auto downloads = std::make_shared<status::downloads_watch>(folder, out);
  downloads->prime();
  auto watch = platform::start_folder_watch(folder, [this, downloads] { post([downloads] { downloads->on_change(); }); });
  ASSERT_TRUE(watch);

  std::ofstream(folder / "report.pdf.crdownload") << "half";
  auto events = settle(event_names::sys, 1);
  ASSERT_EQ(events.size(), 1u) << listed(events);
  EXPECT_EQ(events[0], R"({"kind":"download","state":"start","name":"report.pdf","path":""})");

  std::ofstream(folder / "Unconfirmed 123.crdownload") << "";
  {
    std::ofstream grow(folder / "report.pdf.crdownload", std::ios::app);
    grow << " and the rest";
  }
  pump_for(200ms);
  EXPECT_EQ(sys().size(), 1u) << "Chrome's placeholder and writes say nothing";

  fs::rename(folder / "report.pdf.crdownload", folder / "report.pdf");
  events = settle(event_names::sys, 2);
  ASSERT_EQ(events.size(), 2u) << listed(events);
  EXPECT_EQ(events[1], R"({"kind":"download","state":"done","name":"report.pdf","path":")" + (folder / "report.pdf").string() + "\"}");
}

TEST_F(sources, the_clipboard_card_shows_only_what_others_copy_in_the_open) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  std::vector<std::size_t> read_sizes;
  auto watch = platform::start_clipboard_watch(
      [this, &read_sizes](const platform::clipboard_offer& offer) {
        read_sizes.push_back(offer.text.size());
        if (auto text = clipboard::clip_text_to_send(offer)) sink->emit(event_names::clip, event_payload(*text));
      },
      clipboard::max_clip_bytes);
  auto own = [](std::vector<std::string> args) {
    args.insert(args.begin(), CORVANE_BINARY_DIR "/tests/services/clip_owner");
    auto owner = start(std::move(args), true);
    EXPECT_EQ(read_line(owner), "owned");
    return owner;
  };
  auto first = own({"  copied text  "});
  auto events = settle(event_names::clip, 1);
  ASSERT_EQ(events.size(), 1u) << listed(events);
  EXPECT_EQ(events[0], "\"  copied text  \"");

  auto secret = own({"hunter2", "--secret"});
  pump_for(400ms);
  EXPECT_EQ(sink->payloads(event_names::clip).size(), 1u) << "a password manager's copy stays private";

  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "our own copy", -1);
  pump_for(400ms);
  EXPECT_EQ(sink->payloads(event_names::clip).size(), 1u) << "the app's own copy is no card";

  auto key = own({"sk-ant-api03-abcdefghijklmnop"});
  auto last = own({"second copy"});
  events = settle(event_names::clip, 2);
  ASSERT_EQ(events.size(), 2u) << listed(events);
  EXPECT_EQ(events[1], "\"second copy\"");

  // 48 MB of copied text: only the card's share is read, and the owner, cut off, still serves
  // the copies that follow.
  read_sizes.clear();
  auto large = own({"가나다라마바사아자차", "--times", "1600000"});
  events = settle(event_names::clip, 3);
  ASSERT_EQ(events.size(), 3u) << listed(events);
  EXPECT_EQ(nlohmann::json::parse(events[2]).get<std::string>().size(), clipboard::max_clip_chars * 3);
  ASSERT_FALSE(read_sizes.empty());
  EXPECT_LE(read_sizes.back(), clipboard::max_clip_bytes);
  EXPECT_FALSE(large.try_wait()) << "the owner of the large copy ended when its transfer was cut off";
  auto after = own({"after the large one"});
  events = settle(event_names::clip, 4);
  ASSERT_EQ(events.size(), 4u) << listed(events);
  EXPECT_EQ(events[3], "\"after the large one\"");
}

// xclip serves one transfer at a time and waits on each piece's deletion: once the card has read
// the start of a large copy, the rest of the transfer is still taken off it, so the next paste
// (anywhere) gets the whole copy.
TEST_F(sources, a_large_copy_owned_by_xclip_pastes_in_full_after_the_card_read_its_start) {
  ASSERT_TRUE(fs::exists("/usr/bin/xclip")) << "xclip comes from scripts/apt-packages.txt";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  std::vector<std::size_t> read_sizes;
  auto watch = platform::start_clipboard_watch(
      [&](const platform::clipboard_offer& offer) {
        if (offer.has_text) read_sizes.push_back(offer.text.size());  // not the earlier owner's leaving
      },
      clipboard::max_clip_bytes);
  const fs::path copied = dir.path / "copied.txt";
  {
    std::ofstream out(copied, std::ios::binary);
    const std::string line = std::string(99, 'x') + '\n';
    for (int i = 0; i < 200000; ++i) out << line;  // 20 MB: several INCR pieces
  }
  auto owner = start({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i", copied.string()});
  ASSERT_TRUE(pump_until([&] { return !read_sizes.empty(); }, 30s)) << "the card never read xclip's copy";
  EXPECT_EQ(read_sizes[0], clipboard::max_clip_bytes);

  // Pasted by a second xclip, with the UI thread's loop turning as in the app. xclip drops a
  // request that comes while it is still sending the card's transfer (the card takes the rest
  // off it unread), so a paste is tried again until it is answered; a stuck owner answers none.
  auto paste = [&](const std::string& target, const fs::path& into, std::chrono::seconds each_try) {
    const auto until = std::chrono::steady_clock::now() + 90s;
    std::optional<int> code;
    while (code != 0 && std::chrono::steady_clock::now() < until) {
      auto reader = start({"/bin/sh", "-c",
                           "exec timeout " + std::to_string(each_try.count()) + " /usr/bin/xclip -o -selection clipboard -t " + target + " > '" +
                               into.string() + "'"});
      code.reset();
      pump_until([&] { return (code = reader.try_wait()).has_value(); }, each_try + 10s);
    }
    return code;
  };
  ASSERT_EQ(paste("TARGETS", dir.path / "targets.txt", 3s), std::optional<int>(0))
      << "xclip answered no TARGETS request after the card's read";
  ASSERT_EQ(paste("UTF8_STRING", dir.path / "pasted.txt", 60s), std::optional<int>(0))
      << "no paste was answered after the card's read";
  EXPECT_EQ(fs::file_size(dir.path / "pasted.txt"), fs::file_size(copied)) << "the paste came back cut";
  EXPECT_FALSE(owner.try_wait()) << "xclip ended";
}

}  // namespace
