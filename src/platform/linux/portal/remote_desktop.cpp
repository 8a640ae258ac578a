#include "platform/linux/portal/remote_desktop.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_store.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "platform/linux/portal/request.hpp"

namespace corvane::platform::portal {

namespace {

constexpr const char* remote_desktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* token_file = "remote-desktop-token";
constexpr guint32 keyboard_device = 1;
// Version 2 of the interface can remember an approval: a session of this mode stays allowed
// until the user revokes it.
constexpr guint32 persist_until_revoked = 2;
constexpr gint32 control_l = 0xffe3, letter_v = 0x0076;

// The restore token lets anyone who holds it type into the desktop without asking: it stays
// in the app's private folder, mode 0600, and is never logged.
std::optional<std::filesystem::path> token_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / token_file;
}

std::optional<std::string> load_token() {
  auto path = token_path();
  if (!path) return std::nullopt;
  file_store store(*path, 4096);
  auto loaded = store.load();
  if (!loaded || !*loaded || (*loaded)->empty()) return std::nullopt;
  return **loaded;
}

void save_token(const std::string& token) {
  auto path = token_path();
  if (!path || !make_private_folder(path->parent_path())) return;
  file_store store(*path, 4096);
  (void)store.save(token);
}

enum class session_state { untried, open, unavailable };

// Once a run: later pastes answer at once, so the log says why the keys stay away.
void log_unavailable(std::string_view why) {
  log_line(std::string("붙여 넣기: 데스크톱의 원격 입력 포털을 쓸 수 없어요 (") + std::string(why) +
           "). 이번 실행에서는 글을 클립보드에만 둬요");
}

// One keyboard session for the whole run: the connection that made it keeps it alive.
struct keyboard_session {
  std::mutex lock;
  session_state state = session_state::untried;
  bus_ptr bus;
  std::string handle;

  void close_portal_session() {
    if (bus && !handle.empty()) close_object(bus.get(), handle, "org.freedesktop.portal.Session");
    handle.clear();
  }

  // Why a step ended: a refusal, silence or a missing portal stay for the run; another
  // failure may pass, and the next paste tries again.
  void failed(const std::expected<response, request_error>& answer) {
    close_portal_session();
    const bool lasting = !answer ? answer.error() != request_error::call_failed
                                 : answer->code == response_code::cancelled;
    state = lasting ? session_state::unavailable : session_state::untried;
    if (!lasting) {
      bus.reset();
      return;
    }
    log_unavailable(answer ? "거절됨" : answer.error() == request_error::no_answer ? "답이 없음" : "포털 없음");
  }

  bool start(std::chrono::milliseconds deadline) {
    if (!bus) bus = open_session_bus();
    const auto version = bus ? interface_version(bus.get(), remote_desktop) : std::nullopt;
    if (!version) {
      log_unavailable(bus ? "포털 없음" : "세션 버스 없음");
      state = session_state::unavailable;
      bus.reset();
      return false;
    }
    const std::string session_token = new_token();
    auto created = request(bus.get(), remote_desktop, "CreateSession", [&](const char* token) {
      return g_variant_new("(@a{sv})", request_options(token, {{"session_handle_token",
                                                               g_variant_new_string(session_token.c_str())}}));
    }, deadline);
    if (!created || created->code != response_code::success) {
      failed(created);
      return false;
    }
    const auto session = string_result(created->results.get(), "session_handle");
    if (!session || !g_variant_is_object_path(session->c_str())) {
      failed(std::unexpected(request_error::call_failed));
      return false;
    }
    handle = *session;

    const bool persist = *version >= 2;
    const std::optional<std::string> restore = persist ? load_token() : std::nullopt;
    auto selected = request(bus.get(), remote_desktop, "SelectDevices", [&](const char* token) {
      std::vector<std::pair<const char*, GVariant*>> more{{"types", g_variant_new_uint32(keyboard_device)}};
      if (persist) more.emplace_back("persist_mode", g_variant_new_uint32(persist_until_revoked));
      if (persist && restore) more.emplace_back("restore_token", g_variant_new_string(restore->c_str()));
      return g_variant_new("(o@a{sv})", handle.c_str(), request_options(token, more));
    }, deadline);
    if (!selected || selected->code != response_code::success) {
      failed(selected);
      return false;
    }

    auto started = request(bus.get(), remote_desktop, "Start", [&](const char* token) {
      return g_variant_new("(os@a{sv})", handle.c_str(), "", request_options(token));
    }, deadline);
    if (!started || started->code != response_code::success) {
      failed(started);
      return false;
    }
    guint32 devices = 0;
    if (!g_variant_lookup(started->results.get(), "devices", "u", &devices) || !(devices & keyboard_device)) {
      // The user allowed the session but not its keyboard: as good as a refusal.
      failed(response{response_code::cancelled, nullptr});
      return false;
    }
    // Each start hands out a new token and the old one is spent.
    if (auto token = string_result(started->results.get(), "restore_token"); token && persist)
      save_token(*token);
    state = session_state::open;
    return true;
  }

  bool key(gint32 keysym, bool down) {
    auto sent = call(bus.get(), remote_desktop, "NotifyKeyboardKeysym",
                     g_variant_new("(oa{sv}iu)", handle.c_str(), nullptr, keysym, down ? 1u : 0u),
                     std::chrono::seconds(5));
    return sent.has_value();
  }

  bool type_shortcut() {
    if (!key(control_l, true)) return false;
    const bool typed = key(letter_v, true) && key(letter_v, false);
    // Control is let go even when the letter failed, or it would stay held in the desktop.
    return key(control_l, false) && typed;
  }
};

keyboard_session& the_session() {
  // Never destroyed: the connection holding the session lives as long as the process.
  static auto* session = new keyboard_session;
  return *session;
}

}  // namespace

PasteKeys type_paste_shortcut(std::chrono::milliseconds deadline) {
  auto& s = the_session();
  std::lock_guard hold(s.lock);
  if (s.state == session_state::unavailable) return PasteKeys::unavailable;
  const bool was_open = s.state == session_state::open;
  if (!was_open && !s.start(deadline)) return PasteKeys::unavailable;
  if (s.type_shortcut()) return PasteKeys::sent;
  // A session the user stopped from the desktop refuses keys: one new session, asked anew.
  s.close_portal_session();
  s.state = session_state::untried;
  if (was_open && s.start(deadline) && s.type_shortcut()) return PasteKeys::sent;
  return PasteKeys::keys_failed;
}

}  // namespace corvane::platform::portal
