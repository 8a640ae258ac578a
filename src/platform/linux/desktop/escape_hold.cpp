// Which desktop facility holds Escape: sway's IPC where the session is sway's, else KDE's
// KGlobalAccel where it answers on the session bus.
#include <cstdlib>
#include <utility>

#include "platform/desktop_escape.hpp"

namespace corvane::platform {
namespace {

enum class way { none, sway, kde };
way holding = way::none;  // UI thread only

bool sway_session() {
  const char* socket = std::getenv("SWAYSOCK");
  return socket && *socket;
}

}  // namespace

std::expected<void, std::string> hold_desktop_escape(const std::string& command, std::function<void()> pressed) {
  if (sway_session()) {
    auto held = sway::hold_escape(command);
    if (held) holding = way::sway;
    return held;
  }
  auto held = kde::hold_escape(std::move(pressed));
  if (!held) return std::unexpected("not sway, and " + held.error());
  holding = way::kde;
  return {};
}

void release_desktop_escape() {
  if (holding == way::sway) sway::release_escape();
  if (holding == way::kde) kde::release_escape();
  holding = way::none;
}

void release_escape_left_behind() {
  if (sway_session()) sway::release_escape_left_behind();
  else kde::release_escape_left_behind();
}

}  // namespace corvane::platform
