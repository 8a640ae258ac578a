/*
 * Checks the two short texts made from a tool call: the progress label in Korean and English, and
 * the one-line summary of its arguments with its shortening rules. Both use tables in which each
 * row becomes a test of its own. The label tests switch the global ui_english and put it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include "tools/contract/summary.hpp"
#include "tools/progress.hpp"
#include "base/lang.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// The name becomes part of the test's name, so it must be unique in its table and use only
// letters, digits and underscores.
struct label_row {
  const char* name;
  ToolCall call;
  const char* ko;
  const char* en;
};

class ProgressLabel : public ::testing::TestWithParam<label_row> {
 protected:
  // The language flag is global and would otherwise carry over into later tests in the same
  // process.
  void TearDown() override { ui_english = false; }
};

TEST_P(ProgressLabel, InBothLanguages) {
  const auto& row = GetParam();
  ui_english = false;
  EXPECT_EQ(tool_progress_label(row.call), row.ko);
  ui_english = true;
  EXPECT_EQ(tool_progress_label(row.call), row.en);
}

// Paths are cut to their last part with either kind of separator, ignoring trailing ones:
// "/home/me/work/" gives "work", while a bare "/" stays. A missing argument leaves its place
// empty, and an unknown tool is shown by its name.
INSTANTIATE_TEST_SUITE_P(
    Progress, ProgressLabel,
    ::testing::Values(
        label_row{"read_file_windows_path", {"", "read_file", json{{"path", "C:\\Users\\me\\Desktop\\보고서.docx"}}},
                  "보고서.docx 읽는 중", "Reading 보고서.docx"},
        label_row{"list_dir_trailing_separator", {"", "list_dir", json{{"path", "/home/me/work/"}}}, "work 폴더 보는 중",
                  "Looking in work"},
        label_row{"list_dir_drive_root", {"", "list_dir", json{{"path", "C:\\"}}}, "C: 폴더 보는 중", "Looking in C:"},
        label_row{"list_dir_only_separators", {"", "list_dir", json{{"path", "/"}}}, "/ 폴더 보는 중", "Looking in /"},
        label_row{"open_app_without_name", {"", "open_app", json::object()}, " 여는 중", "Opening "},
        label_row{"cant_do_what", {"", "cant_do", json{{"what", "웹 양식 채우기"}}}, "웹 양식 채우기 — 아직 못 해요",
                  "웹 양식 채우기 — can't do this yet"},
        label_row{"delete_path", {"", "delete_path", json{{"path", "/tmp/a.txt"}}}, "a.txt 휴지통으로 보내는 중",
                  "Moving a.txt to the Trash"},
        label_row{"control_tool_korean_only", {"", "ui_click", json::object()}, "화면 조종하는 중", "화면 조종하는 중"},
        label_row{"unknown_tool_is_its_name", {"", "warp_drive", json::object()}, "warp_drive", "warp_drive"}),
    [](const auto& info) { return std::string(info.param.name); });

struct summary_row {
  const char* name;
  ToolCall call;
  const char* summary;
};

class ArgsSummary : public ::testing::TestWithParam<summary_row> {};

TEST_P(ArgsSummary, Summarises) { EXPECT_EQ(tool_args_summary(GetParam().call), GetParam().summary); }

// Text of up to 24 characters is shown and longer text becomes a count. Characters are counted,
// not bytes: the 24 Korean syllables take 72 bytes in UTF-8 and are still shown. A 30-character
// query keeps 28, and the object, 24 characters when written compactly, keeps 20. Members come out
// sorted by key, so open precedes rows.
INSTANTIATE_TEST_SUITE_P(
    Progress, ArgsSummary,
    ::testing::Values(
        summary_row{"path_as_file_label", {"", "read_file", json{{"path", "C:\\Users\\me\\Desktop\\보고서.docx"}}},
                    "read_file(path: \"보고서.docx\")"},
        summary_row{"text_of_25_hidden", {"", "write_file", json{{"text", std::string(25, 'a')}}},
                    "write_file(text: <25 chars>)"},
        summary_row{"text_of_24_shown", {"", "write_file", json{{"text", std::string(24, 'a')}}},
                    "write_file(text: \"aaaaaaaaaaaaaaaaaaaaaaaa\")"},
        summary_row{"text_of_24_with_breaks_collapsed", {"", "write_file", json{{"text", "aaaaaaaaaa\n\nbbbbbbbbbbbb"}}},
                    "write_file(text: \"aaaaaaaaaa bbbbbbbbbbbb\")"},
        summary_row{"members_in_key_order", {"", "make_xlsx", json{{"rows", json::array({1, 2, 3})}, {"open", false}}},
                    "make_xlsx(open: false, rows: [3 items])"},
        summary_row{"null_input", {"", "todo_list", nullptr}, "todo_list()"},
        summary_row{"empty_object", {"", "todo_list", json::object()}, "todo_list()"},
        summary_row{"korean_counts_characters", {"", "write_file", json{{"text", "가나다라마바사아자차카타파하가나다라마바사아자차"}}},
                    "write_file(text: \"가나다라마바사아자차카타파하가나다라마바사아자차\")"},
        summary_row{"long_value_cut_at_28", {"", "find_files", json{{"query", std::string(30, 'q')}}},
                    "find_files(query: \"qqqqqqqqqqqqqqqqqqqqqqqqqqqq…\")"},
        summary_row{"object_value_compact_and_cut", {"", "x", json{{"o", json{{"alpha", 12345}, {"beta", 1}}}}},
                    "x(o: {\"alpha\":12345,\"beta…)"}),
    [](const auto& info) { return std::string(info.param.name); });

// No value here is long enough to be cut by itself, so the limit on the whole line applies. The
// full summary has 81 characters: 63 up to and including the last comma and space, then 18 more.
// Keeping 72 leaves 9 of those, "since_day", and the ellipsis comes on top as the 73rd.
TEST(ArgsSummaryLength, LongSummaryEndsWithEllipsisAfter72Characters) {
  ToolCall call{"", "find_files", json{{"ext", "pdfpdfpdfpdf"}, {"query", "abcdefghijabcdefghij"}, {"since_days", 12345}}};
  std::string summary = tool_args_summary(call);
  EXPECT_EQ(summary, "find_files(ext: \"pdfpdfpdfpdf\", query: \"abcdefghijabcdefghij\", since_day…");
}

}  // namespace
}  // namespace corvane
