// The native side of the page bridge: commands in, replies and events out.
#include <asio/co_spawn.hpp>
#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <utility>

#include "framework/core.hpp"
#include "framework/page_message.hpp"
#include "framework/testing.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

namespace corvane::framework::detail {
namespace {

using nlohmann::json;

// Invalid UTF-8 in a value becomes the replacement character, where the library's default handler
// would throw. The -1 keeps the text on one line.
template <class Json>
std::string dump(const Json& value, bool ascii) {
  return value.dump(-1, ' ', ascii, Json::error_handler_t::replace);
}

// Looks the app and the window up afresh, since an asynchronous command may finish long after its
// call; when either is gone the reply is dropped. The page gets ok with a value or an error,
// matched to its call by id.
void send_reply(const std::weak_ptr<app_core>& weak_app, const std::string& label, std::int64_t id, reply answer) {
  auto app = weak_app.lock();
  if (!app) return;
  auto it = app->windows.find(label);
  if (it == app->windows.end()) return;
  json message = {{"kind", "reply"}, {"id", id}, {"ok", answer.has_value()}};
  if (answer) message["value"] = std::move(*answer);
  else message["error"] = std::move(answer.error());
  deliver_to_page(*it->second, page_call(message));
}

// A synchronous command is answered before this returns; an asynchronous one runs on the io
// threads and is answered later, so replies can arrive out of call order.
void dispatch(window_core& w, page_message message) {
  auto app = w.app.lock();
  if (!app) return;
  app_handle handle(app);
  std::weak_ptr<app_core> weak = app;
  const std::int64_t id = message.id;
  const std::string& cmd = message.cmd;
  auto admitted = admit_page_call(app->commands, message);
  if (!admitted) return send_reply(weak, w.label, id, std::unexpected(std::move(admitted.error())));
  const auto* entry = *admitted;
  json& args = message.args;
  if (entry->sync) {
    reply answer;
    try {
      answer = entry->sync(args, handle);
    } catch (const std::exception& error) {
      log_line("명령 " + cmd + " 처리 중 오류: " + error.what());
      answer = std::unexpected(std::string("command ") + cmd + " failed: " + error.what());
    }
    return send_reply(weak, w.label, id, std::move(answer));
  }
  // The completion handler copies the label, id and command name, because message ends with this
  // function and the command may still be running then.
  asio::co_spawn(app->io, entry->async(std::move(args), handle),
                 [weak, label = w.label, id, cmd](std::exception_ptr failure, reply answer) {
                   if (failure) {
                     std::string what = "unknown error";
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& error) {
                       what = error.what();
                     } catch (...) {
                     }
                     log_line("명령 " + cmd + " 처리 중 오류: " + what);
                     answer = std::unexpected("command " + cmd + " failed: " + what);
                   }
                   // This runs on an io thread, so the reply is passed to the UI thread. If the
                   // app is closing, run_on_ui refuses and the page gets no reply.
                   if (auto app = weak.lock())
                     app_handle(app).run_on_ui([weak, label, id, answer = std::move(answer)]() mutable {
                       send_reply(weak, label, id, std::move(answer));
                     });
                 });
}

// Compared in full whatever the first difference, so the time a refusal takes tells nothing of the key.
bool same_key(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char differ = 0;
  // A differing bit stays set to the end: 'a' against 'b' leaves 3, and later equal characters
  // cannot clear it.
  for (std::size_t i = 0; i < key.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ key[i]);
  return differ == 0;
}

}  // namespace

std::string page_call(const nlohmann::ordered_json& message) { return dump(message, false); }

// The page's address is checked before the text is parsed, and the key before a command is looked
// up. True means the message reached dispatch, even if the command is then refused or fails.
bool on_page_message(window_core& w, const std::string& text) {
  auto app = w.app.lock();
  if (!app) return false;
  const char* uri = w.view ? webkit_web_view_get_uri(w.view) : nullptr;
  if (!is_app_uri(uri)) {
    ++app->refused_messages;
    log_line(std::string("앱 밖의 페이지가 보낸 메시지를 거절했어요: ") + (uri ? uri : "(none)"));
    return false;
  }
  auto message = read_page_message(text);
  if (!message) return false;
  // A frame inside the page (one the page made, or one a text it shows brought along) has the same
  // message channel as the page itself, but not the key only the top frame's bridge was handed.
  if (w.page_key.empty() || !same_key(message->key, w.page_key)) {
    ++app->refused_messages;
    log_line("페이지 안의 다른 프레임이 보낸 메시지를 거절했어요: " + utf8::shorten_line(message->cmd, 64));
    return false;
  }
  dispatch(w, std::move(*message));
  return true;
}

namespace {

// Far more than a start-up produces (a reminder or two, a power and a volume state, the lists);
// a page that never speaks must not make the queue grow without end.
constexpr std::size_t held_events_limit = 1000;

std::string events_call(nlohmann::ordered_json events) {
  return page_call(nlohmann::ordered_json{{"kind", "events"}, {"events", std::move(events)}});
}

void hold_events(window_core& w, const nlohmann::ordered_json& events) {
  for (const auto& event : events) {
    // The oldest event makes room for the newest. With 1000 held, a batch of three drops three and
    // logs once, as only the first drop finds the counter at 0.
    if (w.held_events.size() == held_events_limit) {
      w.held_events.pop_front();
      if (w.dropped_events++ == 0)
        log_line(fmt::format("페이지가 아직 준비되지 않아 오래된 이벤트를 버려요 (한도 {}개)", held_events_limit));
    }
    w.held_events.push_back(event);
  }
}

}  // namespace

void drain_events(app_core& app) {
  std::vector<std::pair<std::string, event_payload>> batch;
  {
    // Queue and flag change together, so an emit that comes after finds the flag false and
    // schedules a new drain. The encoding happens outside the lock, and senders do not wait for
    // it.
    std::lock_guard hold(app.events_lock);
    batch.swap(app.events);
    app.drain_scheduled = false;
  }
  if (batch.empty()) return;
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (auto& [name, payload] : batch) events.push_back({{"name", std::move(name)}, {"payload", std::move(payload)}});
  // Built at the first listening window and shared by the rest; events itself stays whole for
  // windows that still have to hold it.
  std::optional<std::string> script;
  for (auto& [label, w] : app.windows) {
    if (!w->page_listening) {
      hold_events(*w, events);
      continue;
    }
    if (!script) script = events_call(events);
    deliver_to_page(*w, *script);
  }
}

void release_held_events(window_core& w) {
  // From here on drains deliver straight to the page; what was held goes out below in its old
  // order, in a single call.
  w.page_listening = true;
  if (w.dropped_events)
    log_line(fmt::format("페이지가 준비되기 전 이벤트 {}개를 버렸어요", std::exchange(w.dropped_events, 0)));
  if (w.held_events.empty()) return;
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (auto& event : w.held_events) events.push_back(std::move(event));
  w.held_events.clear();
  deliver_to_page(w, events_call(std::move(events)));
}

void emit_window_event(window_core& w, const window_event& event) {
  auto app = w.app.lock();
  if (!app) return;
  // app::run adds the window to the table only after create_window returns, so an event raised
  // during creation finds no entry: the listeners are skipped, but the page events below are still
  // queued.
  window handle(app->windows.count(w.label) ? app->windows.at(w.label) : nullptr);
  if (app->windows.count(w.label))
    for (auto& listener : app->window_listeners) listener(handle, event);
  using kind = window_event::kind;
  // A drop ends the drag over the page, so it is told as a leave; drag_over is not passed on here.
  if (event.what == kind::drag_enter || event.what == kind::drag_drop || event.what == kind::drag_leave)
    tell_pointer(w, {event.what == kind::drag_enter ? pointer_event::kind::drag_enter : pointer_event::kind::drag_leave,
                     double(event.x), double(event.y)});
  app_handle emitter(app);
  switch (event.what) {
    case kind::focused:
    case kind::unfocused:
      keyboard_moved();
      emitter.emit(focus_event, event.what == kind::focused);
      break;
    case kind::drag_enter:
    case kind::drag_over:
    case kind::drag_drop:
    case kind::drag_leave: {
      // Indexed by the enum value, so drag_enter, drag_over, drag_drop and drag_leave must be 0 to
      // 3 in this order.
      static constexpr const char* names[] = {"enter", "over", "drop", "leave"};
      json payload = {{"kind", names[static_cast<int>(event.what)]},
                      {"paths", event.paths},
                      {"x", event.x},
                      {"y", event.y}};
      emitter.emit(drag_event, std::move(payload));
      break;
    }
  }
}

}  // namespace corvane::framework::detail

namespace corvane::framework::testing {

void load_foreign_html(const window& w, const std::string& html) {
  auto& core = w.core();
  core.allow_foreign_load = true;
  webkit_web_view_load_html(core.view, html.c_str(), "about:blank");
}

void terminate_page_process(const window& w) { webkit_web_view_terminate_web_process(w.core().view); }

std::string page_key(const window& w) { return w.core().page_key; }

// on_page_message raises this count for a foreign address or a wrong key; text it cannot read adds
// nothing.
int refused_messages(const app_handle& app) { return app.core().refused_messages.load(); }

int refused_navigations(const app_handle& app) { return app.core().refused_navigations.load(); }

std::string page_call_text(const nlohmann::json& message) { return detail::page_call(message); }

}  // namespace corvane::framework::testing
