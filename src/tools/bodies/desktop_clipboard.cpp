// Apart from the clipboard tools' own file, so that only a program that installs the desktop's
// clipboard links the toolkit for it.
#include "tools/bodies/clipboard.hpp"

namespace corvane {

ClipboardCalls desktop_clipboard() {
  return {[](std::string text) { return platform::copy_to_clipboard(std::move(text)); }, platform::paste_keys};
}

}  // namespace corvane
