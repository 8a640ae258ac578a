// The desktop app's entry as the executable finds it after loading this module.
#include <optional>

#include "shell/app.hpp"
#include "shell/module/app_entry.hpp"

extern "C" __attribute__((visibility("default"))) int corvane_run_app(const corvane_claimed_instance* claimed) {
  std::optional<corvane::platform::instance_claim> claim;
  if (claimed) claim.emplace(claimed->lock_fd, claimed->listen_fd, claimed->socket_path);
  return corvane::run(std::move(claim));
}
