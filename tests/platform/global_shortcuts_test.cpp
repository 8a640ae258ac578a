// The portal shortcut against a fake GlobalShortcuts portal on a private session bus started
// here: what the desktop bound reaches the caller, and every way of not binding (no portal, an
// old one, a refusal, nothing bound, no answer) ends in one "unavailable" or in silence.
#include "platform/global_shortcuts.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: the fake is a Python program, started on a machine that may be busy.
constexpr auto portal_limit = 30s;

template <class Pred>
bool pump_until(Pred pred, std::chrono::milliseconds limit = portal_limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

// A child whose stdout is gathered line by line on the main loop.
struct child_lines {
  GSubprocess* proc = nullptr;
  GDataInputStream* out = nullptr;
  std::vector<std::string> lines;
  bool ended = false;

  child_lines(GSubprocessFlags flags, const std::vector<const char*>& argv) {
    std::vector<const char*> args(argv);
    args.push_back(nullptr);
    GError* error = nullptr;
    proc = g_subprocess_newv(args.data(), static_cast<GSubprocessFlags>(flags | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error);
    if (!proc) {
      ADD_FAILURE() << "could not start " << argv[0] << ": " << error->message;
      g_error_free(error);
      return;
    }
    out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(proc));
    read_next();
  }

  ~child_lines() {
    if (!proc) return;
    g_subprocess_force_exit(proc);
    g_subprocess_wait(proc, nullptr, nullptr);
    // The pending read ends once the pipe does; its callback holds no reference to this.
    pump_until([this] { return ended; }, 5s);
    g_object_unref(out);
    g_object_unref(proc);
  }

  void read_next() {
    g_data_input_stream_read_line_async(
        out, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<child_lines*>(data);
          char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
          if (!line) {
            self->ended = true;
            return;
          }
          self->lines.emplace_back(line);
          g_free(line);
          self->read_next();
        },
        this);
  }

  bool saw(const std::string& text) const {
    for (const auto& line : lines)
      if (line == text) return true;
    return false;
  }

  bool wait_for(const std::string& text) {
    return pump_until([&] { return saw(text) || ended; }) && saw(text);
  }
};

// The fake portal in one of its modes; lines written to it are its commands.
struct fake_portal : child_lines {
  explicit fake_portal(const char* mode)
      : child_lines(G_SUBPROCESS_FLAGS_STDIN_PIPE,
                    {"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/support/fake_shortcuts_portal.py", mode}) {}

  void send(const std::string& command) {
    const std::string line = command + "\n";
    GOutputStream* in = g_subprocess_get_stdin_pipe(proc);
    ASSERT_TRUE(g_output_stream_write_all(in, line.data(), line.size(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(g_output_stream_flush(in, nullptr, nullptr));
  }
};

struct heard {
  std::vector<std::string> triggers;
  std::vector<std::string> unavailable;
  int activations = 0;

  bool answered() const { return !triggers.empty() || !unavailable.empty(); }
};

// Each test on a session bus of its own, with no service files: nothing is started by activation.
class portal_shortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* made = g_dir_make_tmp("corvane-portal-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    g_free(made);
    const fs::path config = dir_ / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << (dir_ / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    const std::string config_arg = "--config-file=" + config.string();
    bus_ = std::make_unique<child_lines>(G_SUBPROCESS_FLAGS_STDERR_SILENCE,
                                         std::vector<const char*>{"dbus-daemon", config_arg.c_str(), "--nofork",
                                                                  "--print-address=1"});
    ASSERT_TRUE(pump_until([&] { return !bus_->lines.empty() || bus_->ended; })) << "the private bus did not start";
    ASSERT_FALSE(bus_->lines.empty()) << "the private bus did not start";
    const char* before = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (before) old_address_ = before;
    g_setenv("DBUS_SESSION_BUS_ADDRESS", bus_->lines.front().c_str(), TRUE);
  }

  void TearDown() override {
    session_.reset();
    bus_.reset();
    if (old_address_) g_setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), TRUE);
    else g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  void bind() {
    session_ = corvane::platform::bind_portal_shortcut(
        "kr.corvane.app", {"toggle", "Corvane 열고 닫기", "ALT+space"},
        {[this](const std::string& trigger) { heard_.triggers.push_back(trigger); },
         [this](const std::string& why) { heard_.unavailable.push_back(why); }, [this] { heard_.activations++; }});
  }

  std::unique_ptr<fake_portal> start_fake(const char* mode) {
    auto fake = std::make_unique<fake_portal>(mode);
    EXPECT_TRUE(fake->wait_for("ready")) << "the fake portal did not start";
    return fake;
  }

  fs::path dir_;
  std::optional<std::string> old_address_;
  std::unique_ptr<child_lines> bus_;
  std::unique_ptr<corvane::platform::portal_shortcut_session> session_;
  heard heard_;
};

TEST_F(portal_shortcut, announces_what_the_desktop_bound_or_why_nothing_was) {
  struct outcome {
    const char* mode;                 // nullptr: no portal on the bus at all
    std::vector<std::string> triggers;
    const char* why;                  // a word the reason must hold, nullptr when bound
  };
  const outcome cases[] = {
      {"bind", {"Ctrl+Alt+K"}, nullptr},  // the desktop's choice, not the one preferred
      {"refuse", {}, "refused"},
      {"nothing", {}, "no keys"},
      {"old", {}, "GlobalShortcuts"},
      {nullptr, {}, "GlobalShortcuts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "no portal");
    heard_ = {};
    std::unique_ptr<fake_portal> fake;
    if (c.mode) fake = start_fake(c.mode);
    bind();
    ASSERT_TRUE(pump_until([&] { return heard_.answered(); }));
    pump_for(300ms);  // a second answer would come now
    EXPECT_EQ(heard_.triggers, c.triggers);
    if (c.why) {
      ASSERT_EQ(heard_.unavailable.size(), 1u);
      EXPECT_NE(heard_.unavailable[0].find(c.why), std::string::npos) << heard_.unavailable[0];
    } else {
      EXPECT_TRUE(heard_.unavailable.empty()) << heard_.unavailable[0];
    }
    if (fake && std::string(c.mode) != "old") {
      EXPECT_TRUE(fake->saw("register kr.corvane.app"));
      EXPECT_TRUE(fake->saw("bind toggle description=Corvane 열고 닫기 preferred=ALT+space"));
    }
    session_.reset();
  }
}

TEST_F(portal_shortcut, a_press_of_its_own_shortcut_activates_it) {
  auto fake = start_fake("bind");
  bind();
  ASSERT_TRUE(pump_until([&] { return !heard_.triggers.empty(); }));
  // Signals from one sender arrive in order: once ours is heard, the other one was passed over.
  fake->send("activate another");
  fake->send("activate toggle");
  ASSERT_TRUE(pump_until([&] { return heard_.activations > 0; }));
  pump_for(200ms);
  EXPECT_EQ(heard_.activations, 1);
}

TEST_F(portal_shortcut, follows_the_keys_the_user_changes_later_and_the_session_ending) {
  auto fake = start_fake("bind");
  bind();
  ASSERT_TRUE(pump_until([&] { return !heard_.triggers.empty(); }));
  fake->send("change Super+K");
  ASSERT_TRUE(pump_until([&] { return heard_.triggers.size() > 1; }));
  fake->send("end");
  ASSERT_TRUE(pump_until([&] { return heard_.triggers.size() > 2; }));
  EXPECT_EQ(heard_.triggers, (std::vector<std::string>{"Ctrl+Alt+K", "Super+K", ""}));
  EXPECT_TRUE(heard_.unavailable.empty());
}

TEST_F(portal_shortcut, a_portal_that_never_answers_holds_nothing_up_and_the_session_closes_when_dropped) {
  auto fake = start_fake("silent");
  const auto before = std::chrono::steady_clock::now();
  bind();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  ASSERT_TRUE(fake->wait_for("bind toggle description=Corvane 열고 닫기 preferred=ALT+space"));
  pump_for(500ms);
  EXPECT_FALSE(heard_.answered());

  session_.reset();
  EXPECT_TRUE(fake->wait_for("closed")) << "dropping the handle did not close the portal session";
  fake->send("activate toggle");
  ASSERT_TRUE(fake->wait_for("did activate"));
  pump_for(300ms);
  EXPECT_EQ(heard_.activations, 0);
}

}  // namespace
