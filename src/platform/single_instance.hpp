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

// The one line a second launch sends: a JSON object {"args": [...], "cwd": "..."} and a line
// feed. Text that is not UTF-8 is replaced, never refused.
std::string handover_line(const handover& mine);

// What the running instance takes from a line (without its line feed): the string members it
// understands; anything else, malformed JSON included, reads as a hand-over without arguments.
handover read_handover_line(std::string_view line);

struct handed_over {};

// Becomes the running instance of `id`, or hands `mine` over to the one already running.
// The lock and the socket live in $XDG_RUNTIME_DIR, else in a 0700 folder of this user's own
// under /tmp. The error says why neither worked (for example a running instance that never
// answers).
std::expected<std::variant<std::unique_ptr<instance_lock>, handed_over>, std::string> claim_single_instance(
    std::string_view id, const handover& mine);

// The folder used for the lock and the socket, created when needed and checked to be this
// user's own and closed to others.
std::expected<std::filesystem::path, std::string> private_runtime_dir();

}  // namespace corvane::platform
