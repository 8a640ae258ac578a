#pragma once
#include <cstdint>
#include <expected>
#include <string>

namespace corvane {

// One picture of the monitor under the mouse pointer as the Base64 text of a JPEG (quality 80,
// no chroma subsampling, at most 1568 pixels on its longer side), or a Korean error text. The
// window `leave_out` (the island's X window id; 0 for none) is left out of the picture: what lies
// beneath it is shown instead. Blocking (a screen grab and an encode): run it on the blocking
// pool. The media type is always "image/jpeg"; build the result with image_outcome.
std::expected<std::string, std::string> capture_screen_jpeg(std::uint64_t leave_out = 0);

}  // namespace corvane
