#pragma once
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "agent/types.hpp"
#include "control/job.hpp"

namespace corvane {

struct TurnContext;

using confirm_channel = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;

// The sending end of one question's answer. It answers exactly once: the user's flag through
// send(), or no when it is dropped unanswered (replaced, drained, or removed by its waiter).
class confirm_sender {
 public:
  explicit confirm_sender(std::shared_ptr<confirm_channel> channel) : channel_(std::move(channel)) {}
  confirm_sender(confirm_sender&&) = default;
  confirm_sender& operator=(confirm_sender&&) = default;
  ~confirm_sender() { send(false); }
  void send(bool ok) {
    if (auto ch = std::exchange(channel_, nullptr)) ch->try_send(asio::error_code{}, ok);
  }

 private:
  std::shared_ptr<confirm_channel> channel_;
};

// Call id → the answer channel of its question. The lock is held only to insert, take or
// remove one entry; answers are sent after it is released.
struct PendingConfirms {
  std::mutex lock;
  std::map<std::string, confirm_sender, std::less<>> waiting;
};

// Inserts; an entry already under the id is replaced and answers no.
void register_pending_confirm(PendingConfirms& map, std::string id, confirm_sender sender);
std::optional<confirm_sender> take_pending_confirm(PendingConfirms& map, std::string_view id);
// Every waiting question answers no; the map is left empty. Used by stop_job and reset_chat.
void cancel_confirmations(PendingConfirms& map);
// The page's answer; an id that is not waiting changes nothing. Safe from any thread.
void answer_confirm(PendingConfirms& map, std::string_view id, bool ok);

inline constexpr std::chrono::seconds kConfirmDeadline{120};

// Emits "confirm" and waits for the answer: yes only when the flag yes arrives within the
// deadline. The entry is always gone when this returns.
asio::awaitable<bool> ask_user(const TurnContext& turn, std::string id, std::string title, std::string detail,
                               std::chrono::steady_clock::duration deadline = kConfirmDeadline);

bool is_dangerous_command(std::string_view command);
bool has_danger_word(std::string_view name);

struct confirm_text {
  std::string title;
  std::string detail;
  bool operator==(const confirm_text&) const = default;
};

// Whether a catalogue tool must ask first, and what. path_exists answers for the "path"
// argument as passed (a parameter so tests need no files).
using path_probe = bool (*)(std::string_view path);
bool path_names_something(std::string_view path);
std::optional<confirm_text> approval_for(const ToolCall& call, bool confirm_on, path_probe path_exists = path_names_something);

// Title and detail of a screen-control question (Korean in both languages).
confirm_text control_confirm_text(const ToolCall& call, std::optional<std::string_view> element_name,
                                  std::string_view window_title);

inline constexpr std::string_view kRefusedText = "사용자가 거절했거나 답이 없어서 하지 않았어요.";
inline constexpr std::string_view kControlRefusedText =
    "사용자가 거절했거나 답이 없어서 하지 않았어요. 다른 길이 없으면 여기서 멈추고 알려 주세요.";

}  // namespace corvane
