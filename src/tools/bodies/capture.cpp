#include "tools/bodies/capture.hpp"

#include "tools/bodies/jpeg.hpp"
#include "tools/bodies/scaler.hpp"
#include "base/base64.hpp"
#include "platform/screen.hpp"

namespace corvane {
namespace {

std::string grab_error_text(platform::GrabError error) {
  switch (error) {
    case platform::GrabError::no_display:
    case platform::GrabError::no_monitor: return "모니터 정보를 못 읽었어요";
    case platform::GrabError::bad_monitor_size: return "모니터 크기가 이상해요";
    case platform::GrabError::grab_failed: return "화면을 찍지 못했어요";
    case platform::GrabError::size_mismatch: return "화면 그림 크기가 맞지 않아요";
  }
  return "화면을 찍지 못했어요";
}

}  // namespace

std::expected<std::string, std::string> capture_screen_jpeg(std::uint64_t leave_out) {
  auto grabbed = platform::grab_monitor_under_pointer(leave_out);
  if (!grabbed) return std::unexpected(grab_error_text(grabbed.error()));
  RgbImage image{grabbed->width, grabbed->height, std::move(grabbed->rgb)};
  if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3)
    return std::unexpected("화면 그림 크기가 맞지 않아요");
  auto size = fitted_size(image.width, image.height);
  auto jpeg = encode_jpeg(resize_triangle(image, size.width, size.height), 80);
  if (!jpeg) return std::unexpected(jpeg.error());
  return base64_encode(*jpeg);
}

}  // namespace corvane
