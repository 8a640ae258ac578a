#include "tools/bodies/clipboard.hpp"

namespace corvane {

ClipboardCalls desktop_clipboard() {
  return {[](std::string text) { return platform::copy_to_clipboard(std::move(text)); }, platform::paste_into_window};
}

namespace {

std::expected<void, std::string> copy(std::string text, const ClipboardCalls& calls) {
  auto copied = calls.set_text(std::move(text));
  if (copied) return {};
  switch (copied.error()) {
    case platform::ClipboardError::no_display: return std::unexpected("클립보드를 열 수 없어요");
    case platform::ClipboardError::not_accepted: break;
  }
  return std::unexpected("클립보드에 넣지 못했어요");
}

}  // namespace

std::expected<std::string, std::string> copy_text_blocking(std::string text, const ClipboardCalls& calls) {
  if (auto copied = copy(std::move(text), calls); !copied) return std::unexpected(copied.error());
  return "복사했어요.";
}

std::expected<std::string, std::string> paste_text_blocking(std::string text, std::uint64_t window,
                                                            const ClipboardCalls& calls) {
  if (auto copied = copy(std::move(text), calls); !copied) return std::unexpected(copied.error());
  switch (calls.paste_into(window, kPasteSettle)) {
    case platform::PasteKeys::sent: return "붙여 넣었어요.";
    case platform::PasteKeys::no_window: return std::unexpected("붙여 넣을 창을 모르겠어요. 클립보드에 복사해 뒀어요.");
    case platform::PasteKeys::keys_failed: break;
  }
  return std::unexpected("붙여넣기 키를 보내지 못했어요. 클립보드에 복사해 뒀어요.");
}

}  // namespace corvane
