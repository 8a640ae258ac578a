#pragma once
#include <atomic>
#include <cstdint>

namespace corvane {

// The last window other than the island that had the focus (a native window id); 0 until the
// hover watcher saw one. Written only by the hover watcher; the paste tool and the turn driver
// read it. A single word, so it needs no lock.
extern std::atomic<std::uint64_t> last_foreground_window;

}  // namespace corvane
