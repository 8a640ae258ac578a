#pragma once
// The questions a tool asks the user before it acts, and the map that routes the page's answer
// back to the waiting call.
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

struct confirm_text {
  std::string title;
  std::string detail;
  bool operator==(const confirm_text&) const = default;
};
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
  bool feeds(const confirm_channel* channel) const { return channel_.get() == channel; }
  // The answer is handed over on the waiter's own executor: the waiter may end, and its context
  // go, as soon as the answer lands, so the last reference to the channel must not be dropped
  // on the answering thread after that.
  void send(bool ok) {
    if (auto ch = std::exchange(channel_, nullptr)) {
      auto executor = ch->get_executor();
      asio::post(executor, [ch = std::move(ch), ok] { ch->try_send(asio::error_code{}, ok); });
    }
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
// Removes the entry under id only while it still feeds this channel: a later question under the
// same id has replaced it and must stay answerable.
void forget_pending_confirm(PendingConfirms& map, std::string_view id, const confirm_channel* channel);
// Every waiting question answers no; the map is left empty. Used by stop_job and reset_chat.
void cancel_confirmations(PendingConfirms& map);
// The page's answer; an id that is not waiting changes nothing. Safe from any thread.
void answer_confirm(PendingConfirms& map, std::string_view id, bool ok);

inline constexpr std::chrono::seconds kConfirmDeadline{120};

// Emits "confirm" and waits for the answer: yes only when the flag yes arrives within the
// deadline. The entry is always gone when this returns.
asio::awaitable<bool> ask_user(const TurnContext& turn, std::string id, std::string title, std::string detail,
                               std::chrono::steady_clock::duration deadline = kConfirmDeadline);
// The same, telling an answer (yes or no, a stop's no included) from none within the deadline.
asio::awaitable<std::optional<bool>> ask_user_answer(const TurnContext& turn, std::string id, std::string title,
                                                     std::string detail,
                                                     std::chrono::steady_clock::duration deadline = kConfirmDeadline);

}  // namespace corvane
