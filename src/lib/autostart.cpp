#include "lib/autostart.hpp"

#include "lib/paths.hpp"
#include "platform/autostart.hpp"

namespace corvane::autostart {

namespace {
constexpr const char* display_name = "Corvane";
}

std::expected<bool, std::string> enabled() { return platform::autostart_enabled(app_identifier); }
std::expected<void, std::string> enable() { return platform::enable_autostart(app_identifier, display_name, {}); }
std::expected<void, std::string> disable() { return platform::disable_autostart(app_identifier); }

}  // namespace corvane::autostart
