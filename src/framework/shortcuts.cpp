// Global shortcuts through keybinder, which grabs the key on the X root window.
#include <keybinder.h>

#include <algorithm>
#include <cctype>

#include "framework/core.hpp"
#include "base/log.hpp"

namespace corvane::framework {
namespace {

// UI Events code → X keysym name; nothing for keys the app never binds.
std::optional<std::string> keysym_name(std::string_view code) {
  if (code == "Space") return "space";
  if (code == "Enter") return "Return";
  if (code == "Escape" || code == "Tab") return std::string(code);
  if (code.size() == 4 && code.starts_with("Key") && std::isupper(static_cast<unsigned char>(code[3])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(code[3]))));
  if (code.size() == 6 && code.starts_with("Digit") && std::isdigit(static_cast<unsigned char>(code[5])))
    return std::string(1, code[5]);
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' &&
      std::all_of(code.begin() + 1, code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return std::string(code);
  return std::nullopt;
}

std::optional<std::string> accelerator(const shortcut& keys) {
  auto key = keysym_name(keys.key);
  if (!key) return std::nullopt;
  std::string accel;
  if (keys.modifiers & shortcut::control) accel += "<Ctrl>";
  if (keys.modifiers & shortcut::alt) accel += "<Alt>";
  if (keys.modifiers & shortcut::shift) accel += "<Shift>";
  if (keys.modifiers & shortcut::super) accel += "<Super>";
  return accel + *key;
}

struct binding {
  std::weak_ptr<detail::app_core> app;
  shortcut keys;
};

void on_key(const char*, void* data) {
  auto* bound = static_cast<binding*>(data);
  auto app = bound->app.lock();
  if (!app || !app->plugins.on_shortcut) return;
  app->plugins.on_shortcut(app_handle(app), bound->keys, true);
}

}  // namespace

std::expected<void, std::string> app_handle::register_shortcut(const shortcut& keys) const {
  if (!core_->plugins.on_shortcut) return std::unexpected(std::string("global shortcuts are not enabled"));
  auto accel = accelerator(keys);
  if (!accel) return std::unexpected("unknown key " + keys.key);
  // keybinder grabs keys on the X root window; a Wayland display has none.
  if (!keybinder_supported()) return std::unexpected(std::string("this display has no global key grabs"));
  // The binding lives as long as the process: keybinder may still hold it after an unbind.
  auto* bound = new binding{core_, keys};
  if (!keybinder_bind_full(accel->c_str(), on_key, bound, nullptr)) {
    delete bound;
    return std::unexpected("the key combination " + *accel + " is already taken by another program");
  }
  core_->shortcuts.push_back(keys);
  return {};
}

void app_handle::unregister_shortcut(const shortcut& keys) const {
  auto accel = accelerator(keys);
  if (!accel) return;
  keybinder_unbind_all(accel->c_str());
  std::erase(core_->shortcuts, keys);
}

}  // namespace corvane::framework
