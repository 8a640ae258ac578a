/*
 * Drives run_control_tool directly on a scripted backend and checks both sides of it: the
 * arguments that reach the backend and the text or JSON content that comes back. The fixture owns
 * the backend and one JobSlot, so a test can look at what a tool leaves in the slot's job, such as
 * the elements read and the target window. Tests that inspect the job emplace it before the call.
 * Reply texts are compared literally, so wording and line feeds count.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tools/control/tools.hpp"
#include "support.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Records what reached it and answers with what the test set.
class scripted_backend : public NoControlBackend {
 public:
  std::vector<UiElement> elements;
  std::vector<WindowInfo> windows;
  std::vector<FieldResult> field_results;
  // Stays empty until a click reaches the backend, and a later click overwrites it.
  std::optional<ClickTarget> clicked;
  std::optional<std::pair<ScrollDirection, std::uint32_t>> scrolled;

  control_result<ScreenLook> screen_look(window_handle, std::uint32_t) override {
    return ScreenLook{"QUJD", elements, "보고서", WindowKind::excel};
  }
  // Ignores the fields it is given, so the summary a test sees is built from these results and not
  // from the request.
  control_result<std::vector<FieldResult>> ui_set_value(window_handle, std::vector<FieldValue>) override {
    return field_results;
  }
  control_result<void> ui_click(window_handle, ClickTarget at) override {
    clicked = at;
    return {};
  }
  control_result<void> ui_scroll(window_handle, std::optional<std::uint32_t>, ScrollDirection d, std::uint32_t n) override {
    scrolled = {d, n};
    return {};
  }
  std::vector<WindowInfo> window_list() override { return windows; }
};

class ControlTools : public ::testing::Test {
 protected:
  scripted_backend backend;
  JobSlot slot;
  // Two kinds of failure come back: the error side holds a refusal text, while a returned outcome
  // can still have ok set to false.
  std::expected<ToolOutcome, std::string> run(std::string name, json input = json::object(), window_handle target = 9) {
    return run_control_tool(ToolCall{"", std::move(name), std::move(input)}, backend, slot, target);
  }
};

TEST_F(ControlTools, NoControlBackendAnswers) {
  NoControlBackend none;
  auto call = [&](const char* name, json input = json::object()) {
    return run_control_tool(ToolCall{"", name, std::move(input)}, none, slot, 9);
  };
  EXPECT_EQ(call("screen_look").error(), "화면 조종은 Windows에서만 돼요.");
  // An empty window list is an outcome with a text, not an error.
  EXPECT_EQ(testing::first_text(*call("window_list")), "열린 창이 없어요.");
  EXPECT_EQ(call("window_target", json{{"title", "메모장"}}).error(), "'메모장' 창을 못 찾았어요. window_list로 보세요.");
  EXPECT_EQ(call("teleport").error(), "모르는 조종 도구: teleport");
}

TEST_F(ControlTools, ScreenLookListsByRowThenColumnAndRenewsTheJobsElements) {
  slot.job.emplace();
  // A leftover id that the new look does not contain; it must be gone afterwards, which shows the
  // map is replaced and not merged.
  slot.job->elements[99] = UiElement{};
  // Given bottom row first, so the listing has to reorder them to y 20, 101, 109. The printed
  // point is the centre with halves rounded down: for the button x is 10 + 31/2 = 25 and y is 20 +
  // 9/2 = 24.
  backend.elements = {
      UiElement{"오른쪽", std::nullopt, 50, 109, 10, 10, 1, true, ElementKind::input},
      UiElement{"왼쪽", std::string("값"), 10, 101, 10, 10, 2, true, ElementKind::cell},
      UiElement{"보내기", std::nullopt, 10, 20, 31, 9, 7, false, ElementKind::button},
  };
  auto out = run("screen_look");
  ASSERT_TRUE(out);
  ASSERT_EQ(out->content.size(), 2u);
  EXPECT_EQ(out->content[0]["type"], "image");
  EXPECT_EQ(out->content[0]["source"]["data"], "QUJD");
  EXPECT_EQ(out->content[1]["text"],
            "창: 보고서 (Excel) · 칸 3개\n"
            "#7 버튼 \"보내기\" @(25,24) (꺼짐)\n"
            "#2 셀 \"왼쪽\" = \"값\" @(15,106)\n"
            "#1 입력칸 \"오른쪽\" @(55,114)\n");
  EXPECT_EQ(slot.job->elements.size(), 3u);
  EXPECT_FALSE(slot.job->elements.contains(99));
}

TEST_F(ControlTools, ScreenLookCapsTheListingAndShortensNames) {
  // One element more than the 300 that are listed. The first name has 41 letters and a line feed,
  // so it is cut to 40 letters and an ellipsis.
  for (std::uint32_t i = 0; i < 301; ++i)
    backend.elements.push_back(UiElement{i == 0 ? std::string(41, 'n') + "\n" : "x", std::nullopt, 0,
                                         static_cast<std::int32_t>(i * 10), 0, 0, i, true, ElementKind::other});
  std::string text = run("screen_look")->content[1]["text"];
  EXPECT_TRUE(text.starts_with("창: 보고서 (Excel) · 칸 301개\n#0 칸 \"" + std::string(40, 'n') + "…\""));
  EXPECT_TRUE(text.ends_with("…외 1개 (스크롤하면 더 보여요)\n"));
  // One header line, 300 elements and the closing line that counts the one left out.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 302);
}

struct scroll_row {
  const char* name;
  json input;
  ScrollDirection direction;
  std::uint32_t amount;
};

class ScrollArguments : public ControlTools, public ::testing::WithParamInterface<scroll_row> {};

TEST_P(ScrollArguments, AreReadLeniently) {
  ASSERT_TRUE(run("ui_scroll", GetParam().input));
  EXPECT_EQ(backend.scrolled, std::pair(GetParam().direction, GetParam().amount));
}

// Whole amounts are clamped to 1..30, so 0 becomes 1 and 100 becomes 30. A negative, fractional or
// absent amount falls back to 3. The direction is matched by exact case, so "UP" scrolls down just
// as a missing dir does.
INSTANTIATE_TEST_SUITE_P(
    ControlTools, ScrollArguments,
    ::testing::Values(scroll_row{"zero_is_one", json{{"dir", "up"}, {"amount", 0}}, ScrollDirection::up, 1},
                      scroll_row{"hundred_is_thirty", json{{"dir", "left"}, {"amount", 100}}, ScrollDirection::left, 30},
                      scroll_row{"negative_is_three", json{{"dir", "right"}, {"amount", -5}}, ScrollDirection::right, 3},
                      scroll_row{"fraction_is_three", json{{"amount", 2.5}}, ScrollDirection::down, 3},
                      scroll_row{"capitals_scroll_down", json{{"dir", "UP"}}, ScrollDirection::down, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTools, ClickTakesAnIdFirstThenAPoint) {
  // With both given, the id wins and the point is ignored.
  ASSERT_TRUE(run("ui_click", json{{"id", 4}, {"x", 1}, {"y", 2}}));
  EXPECT_EQ(std::get<std::uint32_t>(*backend.clicked), 4u);
  ASSERT_TRUE(run("ui_click", json{{"x", -1}, {"y", 2}}));
  EXPECT_EQ(std::get<ClickPoint>(*backend.clicked).x, -1);
  EXPECT_EQ(run("ui_click", json{{"x", 10}}).error(), "id나 x,y를 주세요.");
  // A fractional coordinate counts as no coordinate, so the reply is the same as for a missing y.
  EXPECT_EQ(run("ui_click", json{{"x", 10.5}, {"y", 3}}).error(), "id나 x,y를 주세요.");
  EXPECT_EQ(run("ui_select", json{{"item", "a"}}).error(), "id를 주세요.");
}

TEST_F(ControlTools, SetValueSummarisesFailedFields) {
  // The third item has a text id and no value, yet the call still goes through on the strength of
  // the other two.
  json items = json::array({json{{"id", 1}, {"value", "a"}}, json{{"id", 2}, {"value", "b"}}, json{{"id", "x"}}});
  backend.field_results = {{"", 1, true}, {"잠김", 2, false}, {"", 3, true}};
  auto some = run("ui_set_value", json{{"items", items}});
  // Some fields went in, so the outcome is ok although #2 failed; with none in, as below, it is
  // not.
  EXPECT_TRUE(some->ok);
  EXPECT_EQ(testing::first_text(*some), "2칸 넣었어요. 안 된 칸: #2 잠김");
  backend.field_results = {{"잠김", 1, false}, {"없음", 2, false}};
  auto none = run("ui_set_value", json{{"items", items}});
  EXPECT_FALSE(none->ok);
  EXPECT_EQ(testing::first_text(*none), "0칸 넣었어요. 안 된 칸: #1 잠김, #2 없음");
  // An id of -1 makes the item unusable, and a list with no usable item is answered like an empty
  // one.
  EXPECT_EQ(run("ui_set_value", json{{"items", json::array({json{{"id", -1}, {"value", "a"}}})}}).error(),
            "items가 비었어요. [{id, value}] 모양으로 주세요.");
  EXPECT_EQ(run("table_write", json{{"cells", "A1"}}).error(), "cells가 비었어요. [{addr, value}] 모양으로 주세요.");
}

TEST_F(ControlTools, WindowListShowsFortyAndMarksTheTarget) {
  // Window i gets handle i + 1, so target 2 below marks 창1.
  for (int i = 0; i < 50; ++i) backend.windows.push_back({fmt::format("창{}", i), "앱", static_cast<window_handle>(i + 1)});
  std::string text = testing::first_text(*run("window_list", json::object(), 2));
  EXPECT_TRUE(text.starts_with("창0 — 앱\n▸ 창1 — 앱\n창2 — 앱\n"));
  // Ten windows are dropped without a closing line, unlike in the screen_look listing.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 40);
}

TEST_F(ControlTools, WindowTargetSwitchesTheJobsWindowCaseInsensitively) {
  backend.windows = {{"Untitled - Notepad", "", 5}, {"보고서.xlsx - Excel", "", 6}};
  slot.job.emplace();
  // An element id belongs to the window it was read from, so switching windows has to forget it.
  slot.job->elements[1] = UiElement{};
  auto out = run("window_target", json{{"title", "EXCEL"}});
  EXPECT_EQ(testing::first_text(*out), "이제 '보고서.xlsx - Excel' 창을 조종해요. screen_look으로 먼저 보세요.");
  EXPECT_EQ(slot.job->target_window, 6u);
  EXPECT_TRUE(slot.job->elements.empty());
  // An empty title would be contained in any window's title, so it is refused instead of picking
  // one.
  EXPECT_FALSE(run("window_target", json{{"title", ""}}));
  EXPECT_EQ(target_window_title(backend, 5), "Untitled - Notepad");
  EXPECT_EQ(target_window_title(backend, 8), "");
}

}  // namespace
}  // namespace corvane
