#include "tools/contract/confirm.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "tools/contract/agent_events.hpp"
#include "tools/contract/turn.hpp"

namespace corvane {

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

void forget_pending_confirm(PendingConfirms& map, std::string_view id, const confirm_channel* channel) {
  std::optional<confirm_sender> mine;
  std::lock_guard guard(map.lock);
  auto it = map.waiting.find(id);
  if (it == map.waiting.end() || !it->second.feeds(channel)) return;
  mine.emplace(std::move(it->second));
  map.waiting.erase(it);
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
  auto asking = ask_user_answer(turn, std::move(id), std::move(title), std::move(detail), deadline);
  co_return (co_await std::move(asking)).value_or(false);
}

asio::awaitable<std::optional<bool>> ask_user_answer(const TurnContext& turn, std::string id, std::string title,
                                                     std::string detail, std::chrono::steady_clock::duration deadline) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  auto channel = std::make_shared<confirm_channel>(executor, 1);
  register_pending_confirm(*turn.confirmations, id, confirm_sender(channel));
  emit_agent_event(turn.app, agent_event::confirm(id, title, detail));

  asio::steady_timer timer(executor, deadline);
  auto answer = channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  auto expiry = timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  auto first = co_await (std::move(answer) || std::move(expiry));
  std::optional<bool> given;
  if (first.index() == 0) {
    auto [error, ok] = std::get<0>(first);
    given = !error && ok;
  }
  // After an answer the entry is already gone; after the deadline it is still there, unless a
  // later question under the same id replaced it.
  forget_pending_confirm(*turn.confirmations, id, channel.get());
  co_return given;
}

}  // namespace corvane
