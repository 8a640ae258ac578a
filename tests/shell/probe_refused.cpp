// Stands in for the platform's pointer probe in the harness that checks a watcher which cannot
// start: the probe fails the way the real one does when it cannot open the display, which the
// real one cannot be made to do while the toolkit's own connection works.
#include "platform/pointer.hpp"

namespace corvane::platform {

probe_result open_pointer_probe() { return {nullptr, "the display cannot be opened"}; }

}  // namespace corvane::platform
