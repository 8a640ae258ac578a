#include "tools/bodies/clipboard.hpp"

#include <atomic>

namespace corvane {

namespace {

std::atomic<const ClipboardCalls*> installed{nullptr};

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

void install_clipboard(ClipboardCalls calls) {
  // Kept for the life of the process: a tool on another thread may be using the previous one.
  installed.store(new ClipboardCalls(std::move(calls)), std::memory_order_release);
}

const ClipboardCalls* installed_clipboard() { return installed.load(std::memory_order_acquire); }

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
    // Copied, and nothing typed: the answer says so, so the user pastes it themselves.
    case platform::PasteKeys::unavailable:
      return "클립보드에 복사해 뒀어요. 이 화면에서는 다른 창에 직접 붙여 넣을 수 없으니 붙여 넣을 곳에서 Ctrl+V를 눌러 주세요.";
    // The keyboard stayed away from the user's window: keys sent now could land anywhere, the
    // island included, so none were.
    case platform::PasteKeys::focus_elsewhere:
      return std::unexpected("붙여 넣을 창으로 키보드가 돌아오지 않아서 붙여 넣지 못했어요. 클립보드에 복사해 뒀어요.");
    // The desktop typed the keys wherever it had the keyboard and no window took the text: most
    // likely none had the keyboard.
    case platform::PasteKeys::not_taken:
      return std::unexpected("글을 받아 간 창이 없어서 붙여 넣지 못한 것 같아요. 클립보드에 복사해 뒀어요.");
    case platform::PasteKeys::keys_failed: break;
  }
  return std::unexpected("붙여넣기 키를 보내지 못했어요. 클립보드에 복사해 뒀어요.");
}

}  // namespace corvane
