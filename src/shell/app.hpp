#pragma once

namespace corvane {

// Builds and runs the desktop app; returns the process status when the event loop ends.
int run();

}  // namespace corvane
