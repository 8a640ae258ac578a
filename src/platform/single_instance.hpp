#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::platform {

// What a second launch hands to the running instance.
struct handover {
  std::vector<std::string> args;
  std::string cwd;
  // What the desktop gave the launched command to pass the keyboard on with, empty when it gave
  // nothing: an xdg-activation token (Wayland) and a startup-notification id (X11).
  std::string activation_token;
  std::string startup_id;
};

// Held by the one running instance: the lock and the listening socket. Destroying it stops the
// listener and removes the socket.
class instance_lock {
 public:
  virtual ~instance_lock() = default;
  // Hand-overs from processes of the same user are answered from the claim on; on_handover gets
  // them on a listener thread, and those that came before this call at once, on the caller's.
  virtual void listen(std::function<void(handover)> on_handover) = 0;
};

// This process's launch as a hand-over: its arguments, working folder, and the activation token
// and startup id its environment holds.
handover this_launch(std::vector<std::string> args);

// The one line a second launch sends: a JSON object {"args": [...], "cwd": "...",
// "activation_token": "...", "startup_id": "..."} (the last two only when set) and a line feed.
// Text that is not UTF-8 is replaced, never refused.
std::string handover_line(const handover& mine);

// What the running instance takes from a line (without its line feed): the string members it
// understands; anything else, malformed JSON included, reads as a hand-over without arguments.
handover read_handover_line(std::string_view line);

struct handed_over {};

// The lock and the bound, listening socket of the one running instance, before anything answers
// on it: the executable claims them before it loads the desktop app and passes them on, so no
// moment passes where neither holds the lock. Launches that come meanwhile wait in the socket's
// backlog. Closes both and removes the socket when destroyed unhanded.
class instance_claim {
 public:
  instance_claim(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  instance_claim(instance_claim&& other) noexcept;
  instance_claim& operator=(instance_claim&&) = delete;
  instance_claim(const instance_claim&) = delete;
  ~instance_claim();

  int lock_fd() const { return lock_fd_; }
  int listen_fd() const { return listen_fd_; }
  const std::filesystem::path& socket_path() const { return socket_path_; }
  // Gives the descriptors up unclosed, once they have been handed on.
  void release() { lock_fd_ = listen_fd_ = -1; }

 private:
  int lock_fd_ = -1, listen_fd_ = -1;
  std::filesystem::path socket_path_;
};

// Becomes the running instance of `id` (the lock taken, the socket bound), or hands `mine` over
// to the one already running. The lock and the socket live in $XDG_RUNTIME_DIR, else in a 0700
// folder of this user's own under /tmp. The error says why neither worked (for example a
// running instance that never answers).
std::expected<std::variant<instance_claim, handed_over>, std::string> claim_instance(std::string_view id,
                                                                                    const handover& mine);

// Hands `mine` to the running instance of `id` when one runs; never becomes one. False when none
// runs (the lock is free).
std::expected<bool, std::string> hand_over_if_running(std::string_view id, const handover& mine);

// Starts answering second launches on a claim; the lock keeps it from then on.
std::unique_ptr<instance_lock> hold_instance(instance_claim claim);

// claim_instance, then hold_instance.
std::expected<std::variant<std::unique_ptr<instance_lock>, handed_over>, std::string> claim_single_instance(
    std::string_view id, const handover& mine);

// The folder used for the lock and the socket, created when needed and checked to be this
// user's own and closed to others.
std::expected<std::filesystem::path, std::string> private_runtime_dir();

}  // namespace corvane::platform
