#pragma once
// Start with the login session: the desktop's autostart entry of this app, with no launch
// arguments. Error texts are the system's.
#include <expected>
#include <string>

namespace corvane::autostart {

std::expected<bool, std::string> enabled();
std::expected<void, std::string> enable();
std::expected<void, std::string> disable();

}  // namespace corvane::autostart
