#pragma once
// A value behind an asynchronous lock: a coroutine waits for it without blocking its thread and
// may hold it across waits (a whole provider run). Waiters are served in arrival order.
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/system_executor.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

namespace corvane {

template <class T>
class async_guarded {
 public:
  // Holding one is holding the lock; it is released when the lease ends.
  class lease {
   public:
    lease(lease&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    lease& operator=(lease&&) = delete;
    ~lease() { release(); }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    void release() {
      if (auto* owner = std::exchange(owner_, nullptr)) owner->token_.try_receive([](asio::error_code, bool) {});
    }

   private:
    friend class async_guarded;
    explicit lease(async_guarded* owner) : owner_(owner) {}
    async_guarded* owner_;
  };

  async_guarded() : token_(asio::system_executor(), 1) {}

  // The lock is the channel's one slot: sending fills it (waits while it is full), releasing
  // empties it.
  asio::awaitable<lease> lock() {
    co_await token_.async_send(asio::error_code{}, true, asio::use_awaitable);
    co_return lease(this);
  }

 private:
  // Asio 1.22 cannot instantiate a channel of void(error_code) alone; the flag carries nothing.
  asio::experimental::concurrent_channel<void(asio::error_code, bool)> token_;
  T value_{};
};

}  // namespace corvane
