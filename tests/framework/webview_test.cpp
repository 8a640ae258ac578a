// The page bridge in a real WebKitGTK view: every case is one app start under Xvfb.
#include <algorithm>
#include <gmock/gmock.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "framework/testing.hpp"
#include "support/test_app.hpp"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvane::framework {
namespace {

using nlohmann::json;
using test_support::page_run;
using test_support::run_page;

json rejected(const std::string& text) { return {{"ok", false}, {"type", "string"}, {"error", text}}; }

TEST(commands, round_trip_and_refusals) {
  auto run = run_page("commands");
  ASSERT_EQ(run.status, 0) << "the page never finished; reports: " << json(run.reports).dump();
  auto& r = run.reports;
  EXPECT_EQ(r["frozen"], true);
  EXPECT_EQ(r["version"], "0.3.0");
  EXPECT_EQ(r["focus"]["ok"], false);
  EXPECT_EQ(r["echo"], (json{{"ok", true}, {"value", {{"text", "안녕 \"there\""}, {"n", 5}}}}));
  EXPECT_EQ(r["async_echo"], (json{{"ok", true}, {"value", {{"text", "later"}, {"on_ui", false}}}}));
  EXPECT_EQ(r["fail"], rejected("그 할 일을 못 찾았어요."));
  EXPECT_EQ(r["async_fail"], rejected("버전 정보를 못 읽었어요: offline"));
  EXPECT_EQ(r["missing"], rejected("invalid args `text` for command `echo`: command echo missing required key text"));
  EXPECT_THAT(r["mistyped"]["error"].get<std::string>(), ::testing::StartsWith("invalid args `text` for command `echo`"));
  EXPECT_THAT(r["fraction"]["error"].get<std::string>(), ::testing::StartsWith("invalid args `n` for command `echo`"));
  EXPECT_THAT(r["async_missing"]["error"].get<std::string>(),
              ::testing::StartsWith("invalid args `text` for command `async_echo`"));
  EXPECT_EQ(r["unknown"], rejected("Command quit not found"));
  // The command table is the page's only way in: a framework operation's name is just a command
  // nobody registered.
  EXPECT_EQ(r["operation"], rejected("Command window:set_focus not found"));
  EXPECT_EQ(r["rect_list"]["ok"], true);
  EXPECT_EQ(r["rect_null"]["ok"], true);
  EXPECT_THAT(r["rect_short"]["error"].get<std::string>(), ::testing::HasSubstr("struct Rect"));
  // Refused calls never reach a body: only the good echo and the two good rects ran.
  EXPECT_EQ(run.bodies_run["echo"], 1);
  EXPECT_EQ(run.bodies_run["async_echo"], 1);
  EXPECT_EQ(run.bodies_run["rect"], 2);
  EXPECT_EQ(r["hostile"]["ok"], true);
  EXPECT_EQ(r["hostile"]["value"], "</script><script>alert(1)</script> \" ' ` \\ \u2028 \u2029 '); alert(1); ('");
  EXPECT_EQ(r["hostile"]["pwned"], false);
  EXPECT_FALSE(r.contains("error")) << r["error"];
}

TEST(commands, a_member_given_twice_is_refused_and_runs_nothing) {
  auto run = run_page("repeats");
  ASSERT_EQ(run.status, 0) << "the page never finished; reports: " << json(run.reports).dump();
  auto& r = run.reports["repeats"];
  EXPECT_EQ(r["member"], rejected("invalid args `rect` for command `rect`: duplicate field `x`"));
  EXPECT_EQ(r["argument"], rejected("invalid args `rect` for command `rect`: duplicate field `rect`"));
  EXPECT_EQ(r["escaped"], rejected("invalid args `rect` for command `rect`: duplicate field `x`"));
  EXPECT_EQ(r["envelope"]["ok"], true);
  EXPECT_EQ(run.bodies_run["rect"], 0);
  EXPECT_FALSE(run.reports.contains("error")) << run.reports["error"];
}

TEST(events, four_threads_keep_order) {
  auto run = run_page("events");
  ASSERT_EQ(run.status, 0) << "the page never saw 1000 events; reports: " << json(run.reports).dump();
  EXPECT_EQ(run.reports["events"], (json{{"count", 1000}, {"threads", 4}, {"ordered", true}}));
}

// Sent from the setup hook, before the page has loaded: more than are held, so the oldest go.
TEST(events, those_sent_before_the_page_speaks_wait_for_it) {
  auto run = run_page("early", {}, [](builder& b) {
    b.setup([](const app_handle& app) -> std::expected<void, std::string> {
      for (int n = 0; n < 1005; ++n) app.emit("corvane://early", {{"n", n}});
      return {};
    });
  });
  ASSERT_EQ(run.status, 0) << json(run.reports).dump();
  EXPECT_EQ(run.reports["early"], (json{{"count", 1000}, {"first", 5}, {"last", 1004}, {"ordered", true}}));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (GCC ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// What this process has allocated and not freed. The sanitizers' allocator keeps its own count
// (and frees into a quarantine the C library's figures never see).
std::size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Every event, every piece of an answer, goes to the page as the argument of a script call: once
// the page has it, the app keeps no copy.
TEST(events, those_the_page_has_seen_leave_no_copy_behind) {
  constexpr std::size_t piece = 1 << 20;
  auto before = std::make_shared<std::size_t>(0);
  auto run = run_page("heavy", [before](command_table& table, std::shared_ptr<page_run> seen) {
    table.add_sync("start_heavy", {count_arg("count")}, [before](const json& args, const app_handle& app) -> reply {
      *before = allocated_bytes();
      for (int n = 0; n < args["count"].get<int>(); ++n) app.emit("corvane://heavy", std::string(piece, 'a' + n % 26));
      return nullptr;
    });
    table.add_sync("heavy_seen", {}, [before, seen](const json&, const app_handle&) -> reply {
      const std::size_t after = allocated_bytes();
      seen->reports["kept_mib"] = after > *before ? double(after - *before) / piece : 0.0;
      return nullptr;
    });
  });
  ASSERT_EQ(run.status, 0) << "the page never saw its events; reports: " << json(run.reports).dump();
  ASSERT_TRUE(run.reports.contains("kept_mib")) << json(run.reports).dump();
  // 48 MiB went to the page; what stays is the page bridge's and the engine's own working set.
  EXPECT_LT(run.reports["kept_mib"].get<double>(), 8.0) << "MiB still allocated after 48 MiB of events were seen";
}

// The page drops a sent question's typing for undo by giving a frame of its own a new document.
// The app's navigation rules must let that document load, and nothing of it may stay in the app
// process: a frame put in and taken out each time left WebKit's record of its navigation here
// for good, some 4.5 KiB a question. (The test runs with the engine's allocator off, so WebKit's
// allocations are in the count.) A cost per question shows in each of two runs of 300; the
// engine's own tables sometimes grow once, by some 700 KiB, on a busy machine, and that lands in
// one run only.
TEST(typing, a_sent_questions_undo_steps_go_and_leave_nothing_behind) {
  auto mark = std::make_shared<std::size_t>(0);
  auto run = run_page("typing", [mark](command_table& table, std::shared_ptr<page_run> seen) {
    table.add_sync("mark", {}, [mark](const json&, const app_handle&) -> reply {
      *mark = allocated_bytes();
      return nullptr;
    });
    table.add_sync("measure", {}, [mark, seen](const json&, const app_handle&) -> reply {
      const std::size_t now = allocated_bytes();
      seen->reports["kept_kib"].push_back(now > *mark ? double(now - *mark) / 1024 : 0.0);
      *mark = now;
      return nullptr;
    });
  });
  ASSERT_EQ(run.status, 0) << json(run.reports).dump();
  EXPECT_EQ(run.reports["typing"], (json{{"first", {{"typed", 150}, {"dropped", 150}}},
                                         {"more", {{"typed", 300}, {"dropped", 300}}},
                                         {"again", {{"typed", 300}, {"dropped", 300}}}}))
      << "questions typed (undo on) and dropped (undo off again) of those sent";
  // The frame is sandboxed: no script of the page's, nor of its own, runs in it.
  EXPECT_EQ(run.reports["frame_script"], "SecurityError") << "script run in the hidden frame";
  ASSERT_EQ(run.reports["kept_kib"].size(), 2u) << json(run.reports).dump();
  const double least = std::min(run.reports["kept_kib"][0].get<double>(), run.reports["kept_kib"][1].get<double>());
  EXPECT_LT(least, 300.0) << "KiB still allocated after each of two runs of 300 questions: " << run.reports["kept_kib"];
}

// Questions typed with real keys, each sent with Enter: one question's keys at a time, the next
// once the page has sent the last, so no more than a question's keys ever wait in the engine.
struct typing_run {
  std::mutex lock;
  std::condition_variable changed;
  int sent = 0;
};

void type_questions(app_handle app, std::shared_ptr<typing_run> run, std::shared_ptr<page_run> seen, int questions) {
  Display* d = XOpenDisplay(nullptr);
  std::size_t before = 0;
  int typed = 0;
  for (; typed < questions; ++typed) {
    if (typed == 20) before = allocated_bytes();
    for (int key = 0; key < 11; ++key) {
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a + (typed + key) % 26), True, CurrentTime);
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a + (typed + key) % 26), False, CurrentTime);
    }
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, CurrentTime);
    XFlush(d);
    std::unique_lock held(run->lock);
    if (!run->changed.wait_for(held, std::chrono::seconds(20), [&] { return run->sent > typed; })) break;
  }
  XCloseDisplay(d);
  const std::size_t after = allocated_bytes();
  app.run_on_ui([app, seen, typed, before, after] {
    seen->reports["questions"] = typed;
    seen->reports["kept_kib"] = after > before ? double(after - before) / 1024 : 0.0;
    app_handle(app).exit(0);
  });
}

// WebKitGTK records every key the page is given for the page's whole life; the page has it drop
// them as each question goes. (Run with the engine's allocator off, so its allocations count.)
constexpr int questions_typed = 120;

TEST(typing, the_engine_keeps_no_record_of_the_keys_of_sent_questions) {
  auto typing = std::make_shared<typing_run>();
  auto run = run_page("keys", [typing](command_table& table, std::shared_ptr<page_run> seen) {
    table.add_sync("ready", {}, [](const json&, const app_handle& app) -> reply {
      if (auto focused = app.get_window("island")->focus(); !focused) return std::unexpected(focused.error());
      return nullptr;
    });
    table.add_sync("type", {}, [typing, seen](const json&, const app_handle& app) -> reply {
      std::thread(type_questions, app, typing, seen, questions_typed).detach();
      return nullptr;
    });
    table.add_sync("sent", {}, [typing](const json&, const app_handle&) -> reply {
      {
        std::lock_guard held(typing->lock);
        ++typing->sent;
      }
      typing->changed.notify_all();
      return nullptr;
    });
  }, {}, test_support::app_island_settings());
  ASSERT_EQ(run.status, 0) << json(run.reports).dump();
  ASSERT_EQ(run.reports["questions"], questions_typed) << "questions the page sent of those typed";
  // 1,200 keys and 100 questions: the engine's record alone was some 350 bytes a key.
  EXPECT_LT(run.reports["kept_kib"].get<double>(), 150.0) << "KiB still allocated after 100 more questions typed";
}

TEST(burst, ten_thousand_calls_settle_once_while_events_keep_order) {
  auto run = run_page("burst");
  ASSERT_EQ(run.status, 0) << "the burst never finished; reports: " << json(run.reports).dump();
  EXPECT_EQ(run.reports["burst"],
            (json{{"settledOnce", true}, {"wrong", json::array()}, {"events", 10000}, {"threads", 4}, {"ordered", true}}));
  // Every body ran once per call that reached it; refused calls reached none.
  EXPECT_EQ(run.bodies_run["echo"], 2500);
  EXPECT_EQ(run.bodies_run["async_echo"], 2500);
}

// The child half of storage.survives_restart: one app start that stores or reads.
TEST(storage_phase, run) {
  const char* phase = std::getenv("CORVANE_STORAGE_PHASE");
  if (!phase) GTEST_SKIP() << "run by storage.survives_restart";
  auto run = run_page(phase);
  ASSERT_EQ(run.status, 0);
  auto& seen = run.reports[std::string(phase) == "store" ? "stored" : "loaded"];
  std::printf("storage-value=%s\n", seen.is_string() ? seen.get<std::string>().c_str() : "(none)");
}

std::string run_phase(const char* phase) {
  std::string command = std::string("CORVANE_STORAGE_PHASE=") + phase +
                        " CORVANE_TEST_TOKEN=kept-across-restarts /proc/" + std::to_string(getpid()) +
                        "/exe --gtest_filter=storage_phase.run 2>/dev/null";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return "popen failed";
  std::string out;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), child)) out += buffer.data();
  pclose(child);
  auto at = out.find("storage-value=");
  return at == std::string::npos ? out : out.substr(at + 14, out.find('\n', at) - at - 14);
}

TEST(storage, survives_restart) {
  // Two processes over the same data folder (HOME stays the same for both children).
  EXPECT_EQ(run_phase("store"), "kept-across-restarts");
  EXPECT_EQ(run_phase("load"), "kept-across-restarts");
}

TEST(crash, a_lost_page_process_brings_the_page_back) {
  auto run = run_page("crash", [](command_table& table, std::shared_ptr<test_support::page_run>) {
    table.add_sync("ready", {}, [](const json&, const app_handle& app) -> reply {
      app.run_on_ui([island = *app.get_window("island")] { testing::terminate_page_process(island); });
      return nullptr;
    });
  });
  ASSERT_EQ(run.status, 0) << "the page did not come back";
  EXPECT_EQ(run.reports["loads"], 2);
}

TEST(origin, foreign_page_is_refused) {
  std::optional<window> island;
  auto run = run_page("foreign", [&island](command_table& table, std::shared_ptr<test_support::page_run> seen) {
    table.add_sync("count", {}, [seen](const json&, const app_handle&) -> reply {
      ++seen->bodies_run["count"];
      return nullptr;
    });
    table.add_sync("ready", {}, [&island](const json&, const app_handle& app) -> reply {
      island = app.get_window("island");
      app.run_on_ui([island = *island] {
        testing::load_foreign_html(island, R"(<!doctype html><script>
          const message = JSON.stringify({ kind: 'invoke', id: 1, cmd: 'count', args: {} });
          window.webkit.messageHandlers.corvane.postMessage(message);
          window.webkit.messageHandlers.corvane.postMessage(message);
        </script>)");
      });
      // Ends the run once both messages were turned away.
      g_timeout_add(20, +[](gpointer data) -> gboolean {
        auto* app = static_cast<app_handle*>(data);
        if (testing::refused_messages(*app) < 2) return G_SOURCE_CONTINUE;
        app->exit(0);
        delete app;
        return G_SOURCE_REMOVE;
      }, new app_handle(app));
      return nullptr;
    });
  });
  ASSERT_EQ(run.status, 0) << "the foreign page's messages were never seen";
  EXPECT_EQ(run.bodies_run["count"], 0);
}

// Standard error, where the app logs, read back: sent to a file of the test's own meanwhile.
class logged_lines {
 public:
  logged_lines() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~logged_lines() { text(); }
  // What was written since the start; standard error is its own again from here on.
  std::string text() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(std::exchange(saved_, -1));
      std::rewind(file_);
      std::array<char, 4096> buffer;
      for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0;) text_.append(buffer.data(), n);
      std::fclose(file_);
    }
    return text_;
  }

 private:
  FILE* file_;
  int saved_;
  std::string text_;
};

// Every frame of the page has the message channel. Script in a frame the page made writes a
// message just as the bridge would: refused, and logged; the page's own call runs.
TEST(origin, a_frame_inside_the_page_is_refused_and_logged) {
  logged_lines log;
  auto run = run_page("frames", [](command_table& table, std::shared_ptr<page_run> seen) {
    table.add_sync("count", {}, [seen](const json&, const app_handle& app) -> reply {
      ++seen->bodies_run["count"];
      seen->reports["refused"] = testing::refused_messages(app);
      return nullptr;
    });
  });
  const std::string logged = log.text();
  ASSERT_EQ(run.status, 0) << json(run.reports).dump();
  EXPECT_EQ(run.bodies_run["count"], 1) << "calls run of the frame's and the page's";
  EXPECT_EQ(run.reports["refused"], 1) << "messages refused by the page's own call";
  EXPECT_THAT(logged, ::testing::HasSubstr("페이지 안의 다른 프레임이 보낸 메시지를 거절했어요: count"));
}

// The names of the threads of this process's web processes.
json web_process_threads() {
  json names = json::array();
  const std::string me = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    const std::string name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent != me || !name.starts_with("WebKitWebProces")) continue;
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator(entry.path() / "task", gone)) {
      std::ifstream comm(task.path() / "comm");
      std::string thread;
      if (std::getline(comm, thread)) names.push_back(thread);
    }
  }
  return names;
}

// The web process paints the page's layers where it makes the frame, not on a pool of painting
// threads: with the pool, an open island that kept answering held several MiB more.
TEST(painting, the_page_is_painted_without_a_pool_of_painting_threads) {
  auto run = run_page("painting", [](command_table& table, std::shared_ptr<test_support::page_run>) {
    table.add_sync("painting_threads", {}, [](const json&, const app_handle&) -> reply {
      json painting = json::array();
      for (const auto& name : web_process_threads())
        if (name.get<std::string>().find("Skia") != std::string::npos) painting.push_back(name);
      return painting;
    });
  });
  ASSERT_EQ(run.status, 0) << json(run.reports).dump();
  EXPECT_EQ(run.reports["painting_threads"], json::array())
      << "threads of the web process that painted the page's layers, seen while it painted";
}

}  // namespace
}  // namespace corvane::framework
