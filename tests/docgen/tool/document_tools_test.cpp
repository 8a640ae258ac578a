/*
 * Follows a document request from its arguments to the file on disk: first the functions that
 * resolve a path and read rows and slides from JSON, then the tools that use them. The tool tests
 * take two routes. call_tool runs a tool's body alone, while execute_tool and run_answering_no
 * cover what happens around it when a file would be replaced: the question, or the move to the
 * trash. Each test sets the turn's writers, user folders and confirmation switch before its first
 * call, and keeps the files it makes in a scratch_dir. Expected answers are compared as whole
 * Korean sentences in most places, so a change of wording in the tools shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/lang.hpp"
#include "docgen/tool/document_tools.hpp"
#include "tests/docgen/support.hpp"
#include "tests/tools/support.hpp"
#include "tools/registry.hpp"

namespace {

using namespace corvane;
using namespace corvane::docgen;
using json = nlohmann::json;
using corvane::testing::scratch_dir;

// 2026-06-13 15:42 in UTC, the zone the test runs its local time in.
constexpr std::time_t june_13_1542 = 1781365320;

// Pins local time to UTC so that june_13_1542 reads 0613-1542 on any machine. TZ belongs to the
// whole process, so it is put back for the tests that follow, and tzset has to run after each
// change for the C library to take it up.
class utc_zone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer getenv returned. nullopt keeps
    // "unset" apart from "set but empty", and TearDown restores each as it was.
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> saved_;
};

using document_path = utc_zone;

// Pins how a given name becomes a path. Outer blanks are trimmed, an extension that matches in any
// letter case stays as typed, and another one is replaced: report.txt becomes report.docx. Only
// the last suffix counts, so 표.2024.hwp keeps its .2024, and a leading dot is no extension, so
// .hidden gains .hwpx.
TEST_F(document_path, given_paths_get_the_extension) {
  struct Row {
    std::string_view given, ext, resolved;
  };
  // "~/" expands only when HOME is an absolute path. Otherwise "~" is an ordinary folder name and
  // the result lands under Documents, so the expected value follows the environment the test runs
  // in. "~other" is taken literally in either case.
  const char* home = std::getenv("HOME");
  const std::string in_home = home != nullptr && *home == '/' ? std::string(home) + "/x/deck.pptx"
                                                              : "/h/Documents/~/x/deck.pptx";
  // A name without a folder lands in Documents, not in the app's working folder.
  const Row rows[] = {
      {"report", "docx", "/h/Documents/report.docx"},
      {"sub/deck.PPTX", "pptx", "/h/Documents/sub/deck.PPTX"},
      {"~/x/deck", "pptx", in_home},
      {"~other/deck", "pptx", "/h/Documents/~other/deck.pptx"},
      {"/x/report.txt", "docx", "/x/report.docx"},
      {"/x/Report.DOCX", "docx", "/x/Report.DOCX"},
      {"  /x/deck  ", "pptx", "/x/deck.pptx"},
      {"/x/deck.PPTX", "pptx", "/x/deck.PPTX"},
      {"/home/u/.hidden", "hwpx", "/home/u/.hidden.hwpx"},
      {"/a.b/sheet", "xlsx", "/a.b/sheet.xlsx"},
      {"/a/표.2024.hwp", "hwpx", "/a/표.2024.hwpx"},
  };
  const std::vector<std::filesystem::path> folders = {"/h/Documents", "/h/Desktop"};
  for (const auto& row : rows)
    EXPECT_EQ(resolve_document_path(row.given, row.ext, "새 문서", folders, june_13_1542), row.resolved) << row.given;
  // With no user folders to choose from, a relative name falls back to the system's temporary
  // folder.
  EXPECT_EQ(resolve_document_path("report", "docx", "새 문서", {}, june_13_1542),
            std::filesystem::temp_directory_path() / "report.docx");
}

// A path of blanks counts as no path. The Desktop is then picked by its folder name, in English or
// either Korean spelling, and not by its place in the list. Without one the file goes to
// Documents, and without any folder to the temporary one.
TEST_F(document_path, empty_paths_go_to_the_desktop_with_a_dated_name) {
  using folders = std::vector<std::filesystem::path>;
  struct Row {
    const char* name;
    folders user_folders;
    std::string resolved;
  };
  // The stamp is month and day, then hour and minute: 13 June, 15:42 gives 0613-1542. The year is
  // left out.
  const Row rows[] = {
      {"desktop", {"/h/Documents", "/h/Desktop", "/h/Downloads"}, "/h/Desktop/새 문서 0613-1542.docx"},
      {"korean desktop", {"/h/문서", "/h/바탕화면"}, "/h/바탕화면/새 문서 0613-1542.docx"},
      {"spaced korean desktop", {"/h/문서", "/h/바탕 화면"}, "/h/바탕 화면/새 문서 0613-1542.docx"},
      {"no desktop", {"/h/Documents", "/h/Downloads"}, "/h/Documents/새 문서 0613-1542.docx"},
      {"no folders", {}, (std::filesystem::temp_directory_path() / "새 문서 0613-1542.docx").string()},
  };
  for (const auto& row : rows)
    EXPECT_EQ(resolve_document_path(" ", "docx", "새 문서", row.user_folders, june_13_1542), row.resolved) << row.name;
}

// The lookup checks the disk but creates nothing, so the name is only taken once write_bytes has
// run. The scratch folder is not called Desktop and is used because it is the only one in the
// list. Numbering starts at (2), the unnumbered file being the first.
TEST_F(document_path, a_default_name_already_taken_gets_a_number) {
  scratch_dir dir;
  const std::vector<std::filesystem::path> folders = {dir.path()};
  const auto first = resolve_document_path("", "docx", "새 문서", folders, june_13_1542);
  EXPECT_EQ(first, dir / "새 문서 0613-1542.docx");
  corvane::testing::write_bytes(first, "first");
  const auto second = resolve_document_path("", "docx", "새 문서", folders, june_13_1542);
  EXPECT_EQ(second, dir / "새 문서 0613-1542 (2).docx");
  // A dangling link takes its name as well as a file does.
  std::filesystem::create_symlink("nowhere", second);
  // An existence check that follows links would find no file behind "nowhere" and hand out (2)
  // again.
  EXPECT_EQ(resolve_document_path("", "docx", "새 문서", folders, june_13_1542), dir / "새 문서 0613-1542 (3).docx");
  // A given path is the user's choice: its replacement is asked about, not renamed away.
  EXPECT_EQ(resolve_document_path(first, "docx", "새 문서", folders, june_13_1542), first);
}

// Every element of "rows" becomes one row, and an element that is not an array becomes a row of
// one cell: "b" gives {"b"}. Strings lose their quotes, null becomes an empty cell so that later
// columns keep their place, and nested values are written as compact JSON.
TEST(document_arguments, sheet_rows) {
  const auto rows = sheet_rows(json::parse(R"({"rows": [["a", 1, null], "b", 3, [1.5, true, [1], {"k": "v"}], {"x": 1}]})"));
  const SheetRows expected = {{"a", "1", ""}, {"b"}, {"3"}, {"1.5", "true", "[1]", "{\"k\":\"v\"}"}, {"{\"x\":1}"}};
  EXPECT_EQ(rows, expected);
  // Rows that are not an array, or arguments that are not an object, give an empty result and no
  // exception. The tools turn that into their "rows is empty" answer.
  EXPECT_TRUE(sheet_rows(json::parse(R"({"rows": "a"})")).empty());
  EXPECT_TRUE(sheet_rows(json::parse("[]")).empty());
}

// Each array element yields a slide, even one that is not an object: "Intro" becomes an empty
// slide and its text is not used as a title. Values of the wrong type are dropped one by one, so
// the bullets "x", 2, "y" keep two entries and the title 5 becomes "".
TEST(document_arguments, slides) {
  const auto slides = request_slides(json::parse(
      R"({"slides": ["Intro", {"title": "A", "bullets": ["x", 2, "y"], "subtitle": "  "},
                     {"title": 5, "bullets": "no", "subtitle": " sub "}]})"));
  // Stops the test here on a wrong count, since the checks below index up to slides[2].
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(slides[0].title, "");
  EXPECT_TRUE(slides[0].bullets.empty());
  EXPECT_FALSE(slides[0].subtitle);
  EXPECT_EQ(slides[1].bullets, (std::vector<std::string>{"x", "y"}));
  // A subtitle of blanks counts as absent, but one with text keeps its outer blanks, as " sub "
  // shows below.
  EXPECT_FALSE(slides[1].subtitle);
  EXPECT_EQ(slides[2].title, "");
  EXPECT_EQ(slides[2].subtitle, " sub ");
  EXPECT_TRUE(request_slides(json::parse(R"({"slides": {}})")).empty());
}

// Finds the tool's body by name and runs its coroutine to the end without going through
// execute_tool. `call` lives in this frame, which run_co does not leave until the coroutine is
// done, so the body may hold a reference to it.
ToolOutcome call_tool(TurnContext& turn, const std::string& name, json input) {
  const ToolCall call{"t-1", name, std::move(input)};
  return corvane::testing::run_co(find_tool_body(name)(turn, call));
}

TEST(document_tools, write_and_answer_through_the_registry) {
  scratch_dir dir;
  corvane::testing::recording_sink app;
  auto turn = corvane::testing::make_turn(&app);
  turn->documents = &document_tools();
  // The folder is only named here and never created; the rows below all give absolute paths.
  turn->user_folders = {dir.path() / "Desktop"};
  struct Row {
    const char* tool;
    json input;
    std::string file;
    std::string answer;
  };
  // The counts in the answers come from the input: a heading and a body line are two paragraphs
  // and |a| is one table, a title alone counts no paragraph, and the cells "a" and 1 make two. The
  // rows need json::array because a braced {{"a", 1}} would be read as the object {"a": 1}.
  const Row rows[] = {
      {"make_docx", {{"path", dir / "r"}, {"text", "# 제목\n본문\n|a|"}, {"open", false}}, dir / "r.docx",
       dir / "r.docx" + "에 만들었어요 (문단 2개, 표 1개)."},
      {"make_hwpx", {{"path", dir / "h.hwpx"}, {"title", "T"}, {"open", false}}, dir / "h.hwpx",
       dir / "h.hwpx" + "에 만들었어요 (문단 0개)."},
      {"make_pptx", {{"path", dir / "d"}, {"slides", {{{"title", "s"}}}}, {"open", false}}, dir / "d.pptx",
       dir / "d.pptx" + "에 만들었어요 (슬라이드 1장)."},
      {"make_xlsx", {{"path", dir / "x"}, {"rows", json::array({json::array({"a", 1})})}, {"open", false}}, dir / "x.xlsx",
       dir / "x.xlsx" + "에 2칸 썼어요."},
  };
  for (const auto& row : rows) {
    const auto out = call_tool(*turn, row.tool, row.input);
    EXPECT_TRUE(out.ok) << row.tool << ": " << corvane::testing::first_text(out);
    EXPECT_EQ(corvane::testing::first_text(out), row.answer) << row.tool;
    EXPECT_TRUE(std::filesystem::exists(row.file)) << row.tool;
  }
}

// What the user reads names the file where it is: a relative name lands in Documents and the
// answer shows its full path; a detour through a folder that is not there makes no folder; a
// name with a control character is refused before anything is asked or written.
TEST(document_tools, names_are_placed_in_documents_and_shown_whole) {
  scratch_dir dir;
  corvane::testing::recording_sink app;
  auto turn = corvane::testing::make_turn(&app, true);
  turn->documents = &document_tools();
  const auto documents = dir.path() / "Documents";
  // Only Documents is created. Desktop is listed but absent, so the count of one at the end also
  // shows that no call made it.
  std::filesystem::create_directories(documents);
  turn->user_folders = {documents, dir.path() / "Desktop"};
  const auto in_documents = [&](const char* name) { return (documents / name).string(); };
  struct Row {
    const char* tool;
    std::string path;
    std::string answer;  // empty: refused with the control-character text
  };
  const std::string refused = "파일 이름에 줄바꿈 같은 제어 문자는 넣을 수 없어요. 다른 이름으로 알려 주세요.";
  // The ".." rows are resolved as text: a/./b/../../memo shrinks to memo, and neither "a" nor "b"
  // needs to exist. The refused names cover newline, tab, NUL, DEL (0x7F) and U+0085, which is the
  // two bytes C2 85 in UTF-8. NUL is added as a one-character string because a literal would end
  // there when converted.
  const Row rows[] = {
      {"make_docx", "report", in_documents("report.docx") + "에 만들었어요 (문단 1개)."},
      {"make_xlsx", "sheets/budget", in_documents("sheets/budget.xlsx") + "에 1칸 썼어요."},
      {"make_pptx", "sub/../deck.pptx", in_documents("deck.pptx") + "에 만들었어요 (슬라이드 1장)."},
      {"make_hwpx", "a/./b/../../memo", in_documents("memo.hwpx") + "에 만들었어요 (문단 1개)."},
      {"make_docx", "line\nfeed", ""},
      {"make_docx", "tab\there.docx", ""},
      {"make_xlsx", dir / "nul" + std::string(1, '\0') + "x", ""},
      {"make_pptx", "del\x7f", ""},
      {"make_hwpx", "c1\xC2\x85next", ""},
  };
  for (const auto& row : rows) {
    // One input serves all four tools: the text is for docx and hwpx, the rows for xlsx and the
    // slides for pptx. The inner {"a"} has a single element, so it is read as an array and the
    // sheet gets one cell.
    json input = {{"path", row.path}, {"open", false}, {"text", "x"}, {"rows", {{"a"}}}, {"slides", {{{"title", "s"}}}}};
    const auto [out, asked] = corvane::testing::run_answering_no(turn, app, ToolCall{"q-1", row.tool, input});
    // `asked` is the detail text of the question and is empty when none came up. For a bad name
    // this shows that the refusal precedes the question.
    EXPECT_EQ(asked, "") << row.path;
    if (row.answer.empty()) {
      EXPECT_FALSE(out.ok) << row.path;
      EXPECT_EQ(corvane::testing::first_text(out), refused) << row.path;
    } else {
      EXPECT_TRUE(out.ok) << row.path << ": " << corvane::testing::first_text(out);
      EXPECT_EQ(corvane::testing::first_text(out), row.answer);
    }
  }
  // Documents holds what was made and the one folder asked for, nothing else.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(documents))
    names.push_back(std::filesystem::relative(entry.path(), documents).string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"deck.pptx", "memo.hwpx", "report.docx", "sheets", "sheets/budget.xlsx"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only Documents";
  // Replacing a document asks with its full path.
  const auto [again, asked] = corvane::testing::run_answering_no(
      turn, app, ToolCall{"q-2", "make_docx", {{"path", "report"}, {"text", "x"}, {"open", false}}});
  // The first row of the loop already made report.docx, so this call would replace it. The
  // argument was just "report", yet the question has to show the resolved path.
  EXPECT_EQ(asked, in_documents("report.docx"));
  EXPECT_FALSE(again.ok);
}

// Runs without an app, so a call can get as far as writing its file and still fail at opening it.
// The later calls fail before they write, and each is checked for leaving no file behind.
TEST(document_tools, failures_and_opening_without_the_app) {
  scratch_dir dir;
  auto turn = corvane::testing::make_turn(nullptr);
  turn->documents = &document_tools();
  turn->user_folders = {dir.path() / "Documents", dir.path() / "Desktop"};
  // The flag is shared by the whole process, so it is reset right after the one call that needs
  // it. It changes the default file name but not the error text, which stays Korean.
  ui_english = true;
  // No path: the dated English default name on the Desktop. "open" as the text "false" still
  // opens, which needs the app: the file stays written and the call says why it failed.
  const auto out = call_tool(*turn, "make_docx", {{"text", "x"}, {"open", "false"}});
  ui_english = false;
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(corvane::testing::first_text(out), "앱이 아직 준비되지 않았어요");
  // Has to be an ASSERT: the directory_iterator below throws if the folder is missing. The call
  // itself created Desktop.
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "Desktop"));
  // The name carries the current time, so only its beginning and its extension can be checked.
  const auto written = std::filesystem::directory_iterator(dir.path() / "Desktop")->path().filename().string();
  EXPECT_TRUE(written.starts_with("New document ") && written.ends_with(".docx")) << written;

  const auto empty = call_tool(*turn, "make_hwpx", {{"path", dir / "e"}, {"text", " "}});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(corvane::testing::first_text(empty), "text가 비었어요. 내용을 마크다운(# 제목, - 목록, | 표 |)으로 주세요.");
  // "x" is not an array, so it counts as no rows at all and gets the same answer as an empty list.
  const auto no_rows = call_tool(*turn, "make_xlsx", {{"path", dir / "e"}, {"rows", "x"}});
  EXPECT_FALSE(no_rows.ok);
  EXPECT_TRUE(corvane::testing::first_text(no_rows).starts_with("rows가 비었어요."));
  EXPECT_FALSE(std::filesystem::exists(dir / "e.hwpx"));
  EXPECT_FALSE(std::filesystem::exists(dir / "e.xlsx"));

  // A turn that start-up gave no writers (the tool server's own) refuses and writes nothing.
  turn->documents = nullptr;
  // A plain string is enough to count as a slide, so the refusal comes from the missing writers
  // and not from the arguments.
  const auto unready = call_tool(*turn, "make_pptx", {{"path", dir / "u"}, {"slides", json::array({"s"})}});
  EXPECT_FALSE(unready.ok);
  EXPECT_EQ(corvane::testing::first_text(unready), "앱이 아직 준비되지 않았어요");
  EXPECT_FALSE(std::filesystem::exists(dir / "u.pptx"));
}

// A link is followed and its target is what gets written, so the extension that matters is the
// target's. Otherwise a link named like a document could lead a tool to overwrite a file of
// another kind.
TEST(document_tools, write_through_a_link_only_to_a_file_of_the_same_kind) {
  scratch_dir dir;
  auto turn = corvane::testing::make_turn(nullptr);
  turn->documents = &document_tools();
  corvane::testing::write_bytes(dir / "real.docx", "old");
  corvane::testing::write_bytes(dir / "passwd", "root:x:0:0");
  std::filesystem::create_symlink(dir / "real.docx", dir / "link.docx");
  std::filesystem::create_symlink(dir / "passwd", dir / "evil.docx");
  const auto out = call_tool(*turn, "make_docx", {{"path", dir / "link.docx"}, {"text", "x"}, {"open", false}});
  EXPECT_TRUE(out.ok) << corvane::testing::first_text(out);
  // The link must survive: putting the new file in the link's place would leave real.docx with its
  // old content.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.docx"));
  EXPECT_NE(corvane::testing::read_bytes(dir / "real.docx"), "old");
  // "evil.docx" has the right extension, the file it leads to has not.
  const auto evil = call_tool(*turn, "make_docx", {{"path", dir / "evil"}, {"text", "x"}, {"open", false}});
  EXPECT_FALSE(evil.ok);
  // The answer names the link's target, not the link. / binds before +, so the expected text ends
  // in the full path.
  EXPECT_EQ(corvane::testing::first_text(evil), "링크가 .docx 파일이 아닌 곳을 가리켜서 쓰지 않았어요: " + dir / "passwd");
  EXPECT_EQ(corvane::testing::read_bytes(dir / "passwd"), "root:x:0:0");
}

// With confirmations on, the executor asks before a document replaces a file, and the question
// names the file the tool would write: trimmed, with the tool's extension, at a link's end. Every
// question here is answered no, so nothing asked about may change.
TEST(document_tools, the_overwrite_question_names_the_file_written) {
  scratch_dir dir;
  corvane::testing::recording_sink app;
  auto turn = corvane::testing::make_turn(&app, true);
  turn->documents = &document_tools();
  std::filesystem::create_directories(dir.path() / "real");
  // notes exists both as .txt and as .docx but memo only as .txt, which separates "the file to be
  // written exists" from "the file that was named exists".
  for (const char* name : {"report.docx", "budget.xlsx", "notes.txt", "notes.docx", "memo.txt", "real/linked.pptx"})
    corvane::testing::write_bytes(dir / name, "old");
  // The target is relative to the link's own folder, so the question has to join the two to show
  // the full path of real/linked.pptx.
  std::filesystem::create_symlink("real/linked.pptx", dir.path() / "deck.pptx");
  struct Row {
    const char* name;
    const char* tool;
    std::string path;
    std::string asked;    // the question's detail; empty: no question
    std::string written;  // the file made when nothing was asked
  };
  // In each row either `asked` or `written` is filled. memo.txt resolves to memo.docx, which does
  // not exist, so nothing is asked although memo.txt itself does.
  const Row rows[] = {
      {"extension added", "make_docx", dir / "report", dir / "report.docx", ""},
      {"leading blank", "make_xlsx", " " + dir / "budget.xlsx", dir / "budget.xlsx", ""},
      {"extension replaced", "make_docx", dir / "notes.txt", dir / "notes.docx", ""},
      {"only the other kind exists", "make_docx", dir / "memo.txt", "", dir / "memo.docx"},
      {"through a link", "make_pptx", dir / "deck", dir / "real/linked.pptx", ""},
  };
  for (const auto& row : rows) {
    json input = {{"path", row.path}, {"open", false}, {"text", "x"}, {"rows", {{"a"}}}, {"slides", {{{"title", "s"}}}}};
    const auto [out, asked] = corvane::testing::run_answering_no(turn, app, ToolCall{"q-1", row.tool, input});
    EXPECT_EQ(asked, row.asked) << row.name;
    if (!row.asked.empty()) {
      EXPECT_EQ(corvane::testing::first_text(out), "사용자가 거절했거나 답이 없어서 하지 않았어요.") << row.name;
      // The question's detail is itself a path, so reading it checks that the very file asked
      // about kept its content.
      EXPECT_EQ(corvane::testing::read_bytes(row.asked), "old") << row.name;
    } else {
      EXPECT_TRUE(out.ok) << row.name << ": " << corvane::testing::first_text(out);
      // These document formats are ZIP archives, which begin with the letters PK, so this shows
      // that a real document was written.
      EXPECT_EQ(corvane::testing::read_bytes(row.written).substr(0, 2), "PK") << row.name;
    }
  }
  // The given name lent only its stem to memo.docx; the text file itself must not be touched.
  EXPECT_EQ(corvane::testing::read_bytes(dir / "memo.txt"), "old");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "deck.pptx"));
}

// With no question asked (confirmations off), a document written over one that exists never
// loses it: the old file goes to the trash first and the answer says so. When the trash refuses,
// the old file stays as it was and the call fails with the reason.
TEST(document_tools, a_replaced_document_goes_to_the_trash_first) {
  scratch_dir dir;
  corvane::testing::recording_sink app;
  auto turn = corvane::testing::make_turn(&app);
  turn->documents = &document_tools();
  // Without this the executor would ask before replacing, and the path to the trash would not be
  // reached unprompted.
  turn->confirm_on = false;
  auto& trash = corvane::testing::replaced_files();
  // The record is shared between tests and take_all empties it, so anything left from earlier is
  // dropped before counting starts.
  trash.take_all();
  const std::pair<const char*, std::string> tools[] = {
      {"make_docx", "report.docx"}, {"make_hwpx", "report.hwpx"}, {"make_pptx", "report.pptx"}, {"make_xlsx", "out.xlsx"}};
  // Each tool goes through three calls on one path: the first creates the file, the second
  // replaces it and the third meets a trash that refuses. The order matters, as each step relies
  // on the file the one before left.
  for (const auto& [tool, name] : tools) {
    const std::string path = dir / name;
    json input = {{"path", path}, {"open", false}, {"text", "x"}, {"rows", {{"a"}}}, {"slides", {{{"title", "s"}}}}};
    const auto first = corvane::testing::run_co(execute_tool(turn, ToolCall{"q-1", tool, input}));
    ASSERT_TRUE(first.ok) << tool << ": " << corvane::testing::first_text(first);
    EXPECT_TRUE(trash.take_all().empty()) << tool << ": nothing was there to replace";
    // Read before the second call, because afterwards these bytes should exist only in the trash
    // record.
    const std::string old = corvane::testing::read_bytes(path);

    // Gives docx, hwpx and xlsx new content. make_pptx reads the slides, which stay the same, so
    // for it the trash record is what shows the replacement.
    input["text"] = "y";
    input["rows"] = {{"b"}};
    const auto second = corvane::testing::run_co(execute_tool(turn, ToolCall{"q-2", tool, input}));
    ASSERT_TRUE(second.ok) << tool << ": " << corvane::testing::first_text(second);
    EXPECT_TRUE(corvane::testing::first_text(second).ends_with(" 예전 파일은 휴지통으로 옮겼어요."))
        << tool << ": " << corvane::testing::first_text(second);
    const auto taken = trash.take_all();
    ASSERT_EQ(taken.size(), 1u) << tool;
    // The record pairs the original path with the bytes the file held when it was taken, so both
    // must match the first version.
    EXPECT_EQ(taken[0], std::make_pair(path, old)) << tool;

    // This is the second version, the one the refused third call has to leave in place.
    const std::string current = corvane::testing::read_bytes(path);
    trash.refuse("Unable to find or create trash directory");
    const auto refused = corvane::testing::run_co(execute_tool(turn, ToolCall{"q-3", tool, input}));
    // Lifts the refusal before any check, so that the next tool in the loop and later tests find a
    // working trash.
    trash.refuse(std::nullopt);
    EXPECT_FALSE(refused.ok) << tool;
    EXPECT_EQ(corvane::testing::first_text(refused),
              "예전 파일을 휴지통으로 옮기지 못해서 바꾸지 않았어요: Unable to find or create trash directory")
        << tool;
    EXPECT_EQ(corvane::testing::read_bytes(path), current) << tool;
  }
  // One file per tool makes four. A temporary file left beside a target, above all by the refused
  // calls, would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4) << "no staged file is left";
  const auto events = app.agent_events();
  EXPECT_TRUE(std::ranges::none_of(events, [](const json& e) { return e["t"] == "confirm"; })) << "nothing was asked";
}

}  // namespace
