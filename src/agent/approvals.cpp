#include "agent/approvals.hpp"

#include <fmt/format.h>

#include <array>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <filesystem>
#include <vector>

#include "agent/args.hpp"
#include "agent/events.hpp"
#include "agent/text.hpp"
#include "agent/turn.hpp"
#include "lib/lang.hpp"
#include "platform/model_texts.hpp"

namespace corvane {

namespace {

constexpr std::array<std::string_view, 20> kDangerWords = {
    "보내기", "전송", "제출", "결제",   "구매",    "주문",  "삭제",     "지우기", "탈퇴",   "제거",
    "send",   "submit", "pay", "buy", "purchase", "order", "checkout", "delete", "remove", "uninstall"};

}  // namespace

void register_pending_confirm(PendingConfirms& map, std::string id, confirm_sender sender) {
  std::optional<confirm_sender> replaced;  // answered no after the lock is released
  std::lock_guard guard(map.lock);
  if (auto it = map.waiting.find(id); it != map.waiting.end()) {
    replaced.emplace(std::move(it->second));
    it->second = std::move(sender);
  } else {
    map.waiting.emplace(std::move(id), std::move(sender));
  }
}

std::optional<confirm_sender> take_pending_confirm(PendingConfirms& map, std::string_view id) {
  std::lock_guard guard(map.lock);
  auto it = map.waiting.find(id);
  if (it == map.waiting.end()) return std::nullopt;
  std::optional<confirm_sender> taken(std::move(it->second));
  map.waiting.erase(it);
  return taken;
}

void cancel_confirmations(PendingConfirms& map) {
  std::map<std::string, confirm_sender, std::less<>> drained;
  {
    std::lock_guard guard(map.lock);
    drained.swap(map.waiting);
  }
  for (auto& [id, sender] : drained) sender.send(false);
}

void answer_confirm(PendingConfirms& map, std::string_view id, bool ok) {
  if (auto sender = take_pending_confirm(map, id)) sender->send(ok);
}

asio::awaitable<bool> ask_user(const TurnContext& turn, std::string id, std::string title, std::string detail,
                               std::chrono::steady_clock::duration deadline) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  auto channel = std::make_shared<confirm_channel>(executor, 1);
  register_pending_confirm(*turn.confirmations, id, confirm_sender(channel));
  emit_agent_event(turn.app, agent_event::confirm(id, title, detail));

  asio::steady_timer timer(executor, deadline);
  auto first = co_await (channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable)) ||
                         timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  bool yes = false;
  if (first.index() == 0) {
    auto [error, ok] = std::get<0>(first);
    yes = !error && ok;
  }
  // After an answer the entry is already gone; after the deadline it is still there. Either
  // way a second question under this id must not find it.
  auto stale = take_pending_confirm(*turn.confirmations, id);
  (void)stale;
  co_return yes;
}

bool is_dangerous_command(std::string_view command) {
  std::string prepared = text::to_lower(command);
  for (char& c : prepared)
    if (c == '\t' || c == '\n') c = ' ';
  prepared = " " + prepared + " ";
  for (auto part : model_texts::dangerous_command_parts())
    if (prepared.find(part) != std::string::npos) return true;
  return false;
}

bool has_danger_word(std::string_view name) {
  std::string prepared = text::remove_spaces(text::to_lower(name));
  if (prepared.empty()) return false;
  for (auto word : kDangerWords)
    if (prepared.find(word) != std::string::npos) return true;
  return false;
}

bool path_names_something(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(path), error));
}

std::optional<confirm_text> approval_for(const ToolCall& call, bool confirm_on, path_probe path_exists) {
  const auto& in = call.input;
  auto text = [](std::string_view ko, std::string_view en) { return std::string(ko_en(ko, en)); };
  const std::string& name = call.name;
  if (name == "delete_path")
    return confirm_text{text("이 파일을 휴지통으로 보낼까요?", "Move this file to the Recycle Bin?"), get_str_arg(in, "path")};
  if (name == "run_command") {
    std::string command = get_str_arg(in, "command");
    if (!is_dangerous_command(command)) return std::nullopt;
    return confirm_text{text("지우거나 제거하는 명령이에요. 실행할까요?", "This command deletes or removes something. Run it?"),
                        command};
  }
  if (!confirm_on) return std::nullopt;
  if (name == "rename_path")
    return confirm_text{text("이름을 바꿀까요?", "Rename this?"),
                        fmt::format("{} → {}", get_str_arg(in, "path"), get_str_arg(in, "new_name"))};
  if (name == "move_path")
    return confirm_text{text("파일을 옮길까요?", "Move this file?"),
                        fmt::format("{} → {}", get_str_arg(in, "path"), get_str_arg(in, "to"))};
  static constexpr std::array<std::string_view, 5> kWriters = {"write_file", "make_xlsx", "make_docx", "make_hwpx",
                                                               "make_pptx"};
  if (std::find(kWriters.begin(), kWriters.end(), name) != kWriters.end()) {
    std::string path = get_str_arg(in, "path");
    if (!path_exists(path)) return std::nullopt;
    return confirm_text{text("이미 있는 파일을 덮어쓸까요?", "Overwrite the existing file?"), path};
  }
  return std::nullopt;
}

confirm_text control_confirm_text(const ToolCall& call, std::optional<std::string_view> element_name,
                                  std::string_view window_title) {
  if (call.name == "ui_key")
    return {"Enter를 누르면 보내지거나 제출될 수 있어요. 누를까요?", std::string(window_title)};
  if (call.name == "window_target") return {"이 창을 조종할까요?", get_str_arg(call.input, "title")};
  if (element_name) return {fmt::format("'{}' 버튼을 누를까요?", *element_name), std::string(window_title)};
  std::string detail(window_title);
  if (auto point = point_args(call.input)) detail = fmt::format("{} · ({},{})", window_title, point->first, point->second);
  return {"이 화면엔 보내기·제출 같은 버튼이 있어요. 여기를 누를까요?", std::move(detail)};
}

}  // namespace corvane
