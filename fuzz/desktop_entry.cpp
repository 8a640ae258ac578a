// Application entry files (.desktop) as the app launcher reads them: any bytes give an
// application with at least one name, no name twice and the target it was read for, or nothing.
#include <algorithm>

#include "platform/apps.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto app = platform::read_desktop_entry(fuzz::as_text(data, size), "/fuzz/entry.desktop");
  if (!app) return 0;
  require(app->target == "/fuzz/entry.desktop", "the target is the file read");
  require(!app->names.empty(), "an application has a name");
  for (std::size_t i = 0; i < app->names.size(); ++i) {
    require(!app->names[i].empty(), "no empty name");
    require(std::find(app->names.begin() + static_cast<std::ptrdiff_t>(i) + 1, app->names.end(), app->names[i]) ==
                app->names.end(),
            "no name twice");
  }
  for (const auto& category : app->categories) require(!category.empty(), "no empty category");
  return 0;
}
