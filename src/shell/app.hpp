#pragma once
#include <optional>

#include "platform/single_instance.hpp"

namespace corvane {

// Builds and runs the desktop app; returns the process status when the event loop ends. claimed
// is the single-instance claim the executable already made, if it made one.
int run(std::optional<platform::instance_claim> claimed = std::nullopt);

}  // namespace corvane
