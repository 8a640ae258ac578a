// The clipboard tools' order of steps and texts, over fakes; the real clipboard and keys are
// tested on Xvfb in desktop_x11_test.cpp.
#include "tools/bodies/clipboard.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

using platform::ClipboardError;
using platform::PasteKeys;

struct fake_desktop {
  std::vector<std::string> steps;
  std::expected<void, ClipboardError> copy_answer;
  PasteKeys keys_answer = PasteKeys::sent;
  ClipboardCalls calls() {
    return {[this](std::string text) -> std::expected<void, ClipboardError> {
              steps.push_back("copy " + text);
              return copy_answer;
            },
            [this](std::uint64_t window, std::chrono::milliseconds settle) {
              steps.push_back("keys " + std::to_string(window) + " after " + std::to_string(settle.count()));
              return keys_answer;
            }};
  }
};

TEST(ClipboardTools, CopyAnswers) {
  struct copy_case {
    std::expected<void, ClipboardError> answer;
    std::expected<std::string, std::string> result;
  } cases[] = {
      {{}, "복사했어요."},
      {std::unexpected(ClipboardError::no_display), std::unexpected("클립보드를 열 수 없어요")},
      {std::unexpected(ClipboardError::not_accepted), std::unexpected("클립보드에 넣지 못했어요")},
  };
  for (const auto& c : cases) {
    fake_desktop desktop;
    desktop.copy_answer = c.answer;
    EXPECT_EQ(copy_text_blocking("", desktop.calls()), c.result);
    EXPECT_EQ(desktop.steps, std::vector<std::string>{"copy "});
  }
}

TEST(ClipboardTools, PasteCopiesFirstThenSendsTheKeys) {
  struct paste_case {
    PasteKeys keys;
    std::expected<std::string, std::string> result;
  } cases[] = {
      {PasteKeys::sent, "붙여 넣었어요."},
      {PasteKeys::no_window, std::unexpected("붙여 넣을 창을 모르겠어요. 클립보드에 복사해 뒀어요.")},
      {PasteKeys::keys_failed, std::unexpected("붙여넣기 키를 보내지 못했어요. 클립보드에 복사해 뒀어요.")},
      {PasteKeys::focus_elsewhere,
       std::unexpected("붙여 넣을 창으로 키보드가 돌아오지 않아서 붙여 넣지 못했어요. 클립보드에 복사해 뒀어요.")},
      {PasteKeys::not_taken,
       std::unexpected("글을 받아 간 창이 없어서 붙여 넣지 못한 것 같아요. 클립보드에 복사해 뒀어요.")},
      // Never "pasted" when no key was sent.
      {PasteKeys::unavailable,
       "클립보드에 복사해 뒀어요. 이 화면에서는 다른 창에 직접 붙여 넣을 수 없으니 붙여 넣을 곳에서 Ctrl+V를 눌러 주세요."},
  };
  for (const auto& c : cases) {
    fake_desktop desktop;
    desktop.keys_answer = c.keys;
    EXPECT_EQ(paste_text_blocking("안녕", 77, desktop.calls()), c.result);
    EXPECT_EQ(desktop.steps, (std::vector<std::string>{"copy 안녕", "keys 77 after 120"}));
  }
}

TEST(ClipboardTools, NothingIsPastedWhenTheCopyFailed) {
  fake_desktop desktop;
  desktop.copy_answer = std::unexpected(ClipboardError::no_display);
  EXPECT_EQ(paste_text_blocking("x", 77, desktop.calls()).error(), "클립보드를 열 수 없어요");
  EXPECT_EQ(desktop.steps, std::vector<std::string>{"copy x"});
}

}  // namespace
}  // namespace corvane
