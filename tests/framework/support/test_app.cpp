#include "support/test_app.hpp"

#include <glib.h>

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "framework/testing.hpp"
#include "support/test_page.hpp"

namespace corvane::framework::test_support {
namespace {

using nlohmann::json;

// A reply the page must take as data: every character that could end a string literal or a
// script block, and text that would run if it were pasted into code.
const std::string hostile_text = "</script><script>alert(1)</script> \" ' ` \\ \u2028 \u2029 '); alert(1); ('";

std::optional<std::string> rect_check(const json& value) {
  if (value.is_array() && value.size() == 4 && std::all_of(value.begin(), value.end(), [](auto& v) { return v.is_number(); }))
    return std::nullopt;
  if (value.is_object() && value.size() >= 4) return std::nullopt;
  return "invalid type: expected struct Rect";
}

}  // namespace

WindowSettings app_island_settings() {
  auto island = make_app_context({}).window;
  island.visible = true;
  return island;
}

int run_app(const std::string& scenario, const std::function<void(builder&)>& configure,
            std::optional<WindowSettings> settings) {
  WindowSettings window{.label = "island", .title = "test", .width = 400, .height = 300};
  window.visible = true;
  if (settings) window = std::move(*settings);
  window.page = "index.html#" + scenario;
  AppContext context{.product_name = "Corvane", .version = "0.3.0", .identifier = "kr.corvane.test",
                     .description = "", .window = window, .assets = test_assets()};
  builder b;
  configure(b);
  auto app = std::move(b).build(std::move(context));
  if (!app) {
    ADD_FAILURE() << "the app did not build: " << app.error();
    return -1;
  }
  // A guard against a page that never finishes, not a time limit: 120 questions typed with real
  // keys under the sanitizers have taken over 80 s on a loaded machine. It stays under ctest's 240 s.
  guint timeout = g_timeout_add_seconds(200, +[](gpointer data) -> gboolean {
    static_cast<framework::app*>(data)->handle().exit(2);
    return G_SOURCE_REMOVE;
  }, &*app);
  int status = app->run();
  if (status != 2) g_source_remove(timeout);
  return status;
}

page_run run_page(const std::string& scenario, std::function<void(command_table&, std::shared_ptr<page_run>)> extra,
                  std::function<void(builder&)> configure, std::optional<WindowSettings> window) {
  auto run = std::make_shared<page_run>();
  // Sync bodies run on the UI thread and async ones on the runtime's threads, at the same time.
  auto counting = std::make_shared<std::mutex>();
  auto count = [run, counting](const std::string& name) {
    std::lock_guard hold(*counting);
    ++run->bodies_run[name];
  };

  command_table table;
  table.add_sync("report", {string_arg("name"), optional(custom_arg("value", [](const json&) { return std::nullopt; }))},
                 [run](const json& args, const app_handle&) -> reply {
                   run->reports[args["name"].get<std::string>()] = args.value("value", json());
                   return nullptr;
                 });
  table.add_sync("done", {}, [](const json&, const app_handle& app) -> reply {
    app.exit(0);
    return nullptr;
  });
  table.add_sync("echo", {string_arg("text"), integer_arg("n")}, [count](const json& args, const app_handle&) -> reply {
    count("echo");
    return args;
  });
  table.add_async("async_echo", {string_arg("text")}, [count](json args, app_handle app) -> asio::awaitable<reply> {
    count("async_echo");
    // The answer comes from the blocking pool, as real file and process work would.
    co_await asio::post(app.blocking_pool(), asio::use_awaitable);
    co_return json{{"text", args["text"]}, {"on_ui", app.on_ui_thread()}};
  });
  table.add_sync("fail", {}, [](const json&, const app_handle&) -> reply {
    return std::unexpected(std::string("그 할 일을 못 찾았어요."));
  });
  table.add_async("async_fail", {}, [](json, app_handle) -> asio::awaitable<reply> {
    co_return std::unexpected(std::string("버전 정보를 못 읽었어요: offline"));
  });
  table.add_sync("rect", {optional(custom_arg("rect", rect_check))},
                 [count](const json&, const app_handle&) -> reply {
                   count("rect");
                   return nullptr;
                 });
  table.add_sync("hostile", {}, [](const json&, const app_handle&) -> reply { return hostile_text; });
  // For a scenario that writes its own messages as the page's bridge would.
  table.add_sync("page_key", {}, [](const json&, const app_handle& app) -> reply {
    return framework::testing::page_key(*app.get_window("island"));
  });
  table.add_sync("token", {}, [](const json&, const app_handle&) -> reply {
    const char* token = std::getenv("CORVANE_TEST_TOKEN");
    return token ? token : "";
  });
  table.add_sync("start_events", {count_arg("threads"), count_arg("each")},
                 [](const json& args, const app_handle& app) -> reply {
                   int threads = args["threads"].get<int>(), each = args["each"].get<int>();
                   for (int t = 0; t < threads; ++t)
                     std::thread([app, t, each] {
                       for (int seq = 0; seq < each; ++seq) app.emit("corvane://test", {{"thread", t}, {"seq", seq}});
                     }).detach();
                   return nullptr;
                 });
  if (extra) extra(table, run);

  run->status = run_app(
      scenario,
      [&](builder& b) {
        b.commands(std::move(table));
        if (configure) configure(b);
      },
      std::move(window));
  return *run;
}

}  // namespace corvane::framework::test_support
