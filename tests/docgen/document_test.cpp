#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fstream>

#include "docgen/document.hpp"
#include "docgen/output_file.hpp"
#include "docgen/xlsx_writer.hpp"
#include "tests/docgen/support.hpp"

namespace {

using namespace corvane::docgen;
using corvane::testing::list_zip;
using corvane::testing::read_bytes;
using corvane::testing::scratch_dir;
using corvane::testing::write_bytes;

TEST(make_document, summaries_and_empty_requests) {
  scratch_dir dir;
  struct Row {
    const char* name;
    const char* tool;
    std::string title, text;
    std::string_view answer;
    bool ok;
  };
  const Row rows[] = {
      {"blank word request", "make_docx", " ", "\n\t", "text가 비었어요. 내용을 마크다운(# 제목, - 목록, | 표 |)으로 주세요.", false},
      {"blank hwpx request", "make_hwpx", "", "", "text가 비었어요. 내용을 마크다운(# 제목, - 목록, | 표 |)으로 주세요.", false},
      {"title alone", "make_docx", "제목", "", "문단 0개", true},
      {"paragraphs and tables", "make_hwpx", "", "a\nb\n|t|\nc\n- d\n\n|u|", "문단 4개, 표 2개", true},
      {"headings count as paragraphs", "make_docx", "", "# h\n1. n\n", "문단 2개", true},
  };
  for (const auto& row : rows) {
    const auto path = dir / (std::string(row.name) + (std::string(row.tool) == "make_docx" ? ".docx" : ".hwpx"));
    const auto made = make_document({row.tool, {}, row.title, row.text, path});
    EXPECT_EQ(made.has_value(), row.ok) << row.name;
    EXPECT_EQ(made ? *made : made.error(), row.answer) << row.name;
    EXPECT_EQ(std::filesystem::exists(path), row.ok) << row.name;
  }
  // Slides ignore text and title; their own limits answer.
  EXPECT_EQ(make_document({"make_pptx", {}, "", "", dir / "none.pptx"}).error(),
            "slides가 비었어요. [{title, bullets}] 모양으로 주세요.");
  EXPECT_EQ(*make_document({"make_pptx", {Slide{"s", {}, {}}, Slide{}}, "", "", dir / "two.pptx"}), "슬라이드 2장");
}

TEST(make_document, creates_folders_and_writes_the_repacked_package) {
  scratch_dir dir;
  const auto path = dir / "new/deeper/report.hwpx";
  ASSERT_TRUE(make_document({"make_hwpx", {}, "T", "x", path}));
  const auto entries = list_zip(read_bytes(path));
  EXPECT_EQ(entries.front().name, "mimetype");
  EXPECT_EQ(entries.front().method, 0);
  for (const auto& e : entries) EXPECT_EQ(e.dos_date, 0x0021) << e.name;
  // A bare name goes to the current folder.
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto bare = make_document({"make_docx", {}, "T", "", "bare.docx"});
  std::filesystem::current_path(here);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(std::filesystem::exists(dir / "bare.docx"));
  // A parent that is a file cannot become a folder.
  write_bytes(dir / "file", "x");
  EXPECT_TRUE(make_document({"make_docx", {}, "T", "", dir / "file/sub/a.docx"}).error().starts_with("폴더를 못 만들었어요: "));
}

// A folder the path only passes through is not made: "sub/../x.docx" writes "x.docx" and leaves
// no empty "sub" behind. Folders that exist are passed through as the system passes them.
TEST(make_document, folders_a_path_only_passes_through_are_not_made) {
  scratch_dir dir;
  const auto d = dir.path().string();
  std::filesystem::create_directories(dir.path() / "have/inner");
  std::filesystem::create_symlink("have/inner", dir.path() / "jump");
  struct Row {
    std::string given, settled;
  };
  const Row rows[] = {
      {d + "/sub/../x.docx", d + "/x.docx"},
      {d + "/./a/./b//c.docx", d + "/a/b/c.docx"},
      {d + "/new/deeper/../../x.docx", d + "/x.docx"},
      {d + "/new/../../x.docx", d + "/../x.docx"},
      {d + "/have/../x.docx", d + "/have/../x.docx"},
      {d + "/jump/../x.docx", d + "/jump/../x.docx"},
      {"sub/../x.docx", "x.docx"},
  };
  for (const auto& row : rows) EXPECT_EQ(without_missing_detours(row.given), row.settled) << row.given;

  ASSERT_TRUE(make_document({"make_docx", {}, "T", "", d + "/sub/../report.docx"}));
  ASSERT_TRUE(make_xlsx(d + "/more/deeper/../../sheet.xlsx", {{"x"}}));
  EXPECT_EQ(read_bytes(dir / "report.docx").substr(0, 2), "PK");
  EXPECT_EQ(read_bytes(dir / "sheet.xlsx").substr(0, 2), "PK");
  EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
  EXPECT_FALSE(std::filesystem::exists(dir / "more"));
  // Through the link, ".." is the link's target's parent, as the system has it.
  ASSERT_TRUE(make_document({"make_docx", {}, "T", "", d + "/jump/../linked.docx"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "have/linked.docx"));
}

// Runs `work` in a child that `prepare` set up first, and answers what `work` returned; when
// `prepare` cannot, "skip: " and why.
template <class P, class F>
std::string in_child(P prepare, F work) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string refused = prepare();
    const std::string answer = refused.empty() ? work() : "skip: " + refused;
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return answer;
}

std::string answer(const std::expected<std::string, std::string>& made) { return made ? *made : made.error(); }

std::string step_failed(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// A user without rights over a read-only folder: as root, a child that gave up root (root writes
// into read-only folders regardless).
std::string without_rights() {
  if (::geteuid() != 0) return "";
  return ::setgid(65534) == 0 && ::setuid(65534) == 0 ? "" : step_failed("setuid");
}

// `folder` mounted read-only over itself in a mount namespace of the child's own (in a user
// namespace of its own when not root), so that the system answers EROFS.
std::string read_only_mount(const std::string& folder) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return step_failed("unshare");
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return step_failed("unshare");
    const auto put = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      return static_cast<bool>(out.flush());
    };
    if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", fmt::format("{0} {0} 1", uid)) ||
        !put("/proc/self/gid_map", fmt::format("{0} {0} 1", gid)))
      return step_failed("id maps");
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return step_failed("private mounts");
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return step_failed("bind");
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return step_failed("read-only remount");
  return "";
}

// A folder that refuses writes is named with the system's reason, whichever maker writes and
// whether or not a document is there already; the old one stays.
TEST(make_document, a_folder_that_refuses_writes_is_named_with_the_reason) {
  scratch_dir dir;
  const auto folder = dir / "locked";
  std::filesystem::create_directory(folder);
  ::chmod(dir.path().c_str(), 0755);
  struct Maker {
    const char* name;
    std::string (*write)(const std::string& path);
  };
  const Maker makers[] = {
      {"docx", [](const std::string& p) { return answer(make_document({"make_docx", {}, "new", "", p})); }},
      {"hwpx", [](const std::string& p) { return answer(make_document({"make_hwpx", {}, "new", "", p})); }},
      {"pptx", [](const std::string& p) { return answer(make_document({"make_pptx", {Slide{"new", {}, {}}}, "", "", p})); }},
      {"xlsx", [](const std::string& p) { return answer(make_xlsx(p, {{"new"}})); }},
  };
  for (const auto& maker : makers) write_bytes(folder + "/old." + maker.name, "old bytes");
  struct Refusal {
    const char* name;
    mode_t mode;
    std::string (*prepare)(const std::string& folder);
    std::string reason;
  };
  const Refusal refusals[] = {
      {"no rights", 0555, [](const std::string&) { return without_rights(); }, std::strerror(EACCES)},
      {"read-only file system", 0755, [](const std::string& f) { return read_only_mount(f); }, std::strerror(EROFS)},
  };
  for (const auto& refusal : refusals) {
    ::chmod(folder.c_str(), refusal.mode);
    for (const auto& maker : makers) {
      for (const std::string name : {"old.", "new."}) {
        const auto path = folder + "/" + name + maker.name;
        const auto said = in_child([&] { return refusal.prepare(folder); }, [&] { return maker.write(path); });
        if (said.starts_with("skip: ")) GTEST_SKIP() << refusal.name << " cannot be made here: " << said.substr(6);
        EXPECT_EQ(said, fmt::format("{} 폴더에 쓸 수 없어서 못 썼어요: {}", folder, refusal.reason))
            << refusal.name << ", " << path;
      }
      EXPECT_EQ(read_bytes(folder + "/old." + maker.name), "old bytes") << refusal.name << ", " << maker.name;
    }
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4);
}

TEST(make_document, overwrites_an_existing_document_whole) {
  scratch_dir dir;
  const auto path = dir / "deck.pptx";
  write_bytes(path, "old");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(make_document({"make_pptx", {Slide{"a", {}, {}}}, "", "", path}));
  EXPECT_EQ(list_zip(read_bytes(path)).size(), 36u);
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Word keeps 63 columns and makes each narrower than a character long before that; HWPX is no
// wider. A table past the workbook's width is refused whole, before anything is written.
TEST(make_document, tables_wider_than_a_workbook_row_are_refused) {
  scratch_dir dir;
  const auto table = [](std::size_t columns) {
    std::string row = "|";
    for (std::size_t c = 0; c < columns; ++c) row += " x |";
    return row + "\n" + row + "\n";
  };
  for (const char* tool : {"make_docx", "make_hwpx"}) {
    const std::string ext = std::string(tool) == "make_docx" ? ".docx" : ".hwpx";
    EXPECT_EQ(make_document({tool, {}, "", table(60), dir / ("sixty" + ext)}), "문단 0개, 표 1개") << tool;
    const auto wide = make_document({tool, {}, "", "# 표\n" + table(61), dir / ("wide" + ext)});
    ASSERT_FALSE(wide) << tool;
    EXPECT_EQ(wide.error(), "표가 너무 넓어요 (최대 60칸). 칸을 줄이거나 표를 나눠 주세요.") << tool;
    EXPECT_FALSE(std::filesystem::exists(dir / ("wide" + ext))) << tool;
  }
}

// A link is followed only to a file of the same kind in a folder that exists: the writers never
// replace another kind of file through a link, and never make folders at a link's far end.
TEST(make_document, through_a_link_only_a_file_of_the_same_kind_is_written) {
  scratch_dir dir;
  std::filesystem::create_directories(dir.path() / "real");
  write_bytes(dir / "passwd", "root:x:0:0");
  write_bytes(dir / "real/target.DOCX", "old");
  const auto link = [&](const char* name, const char* to) { std::filesystem::create_symlink(to, dir.path() / name); };
  link("evil.docx", "passwd");
  link("evil.xlsx", "passwd");
  link("good.docx", "real/target.DOCX");
  link("new.docx", "real/new.docx");
  link("nowhere.docx", "missing/deeper/new.docx");
  const auto docx = [&](const char* name) { return make_document({"make_docx", {}, "T", "", dir / name}); };
  struct Row {
    const char* name;
    std::expected<std::string, std::string> made;
    std::string_view error_start;  // empty: written
    std::string written;           // the file holding the document
  };
  const Row rows[] = {
      {"to another kind", docx("evil.docx"), "링크가 .docx 파일이 아닌 곳을 가리켜서 쓰지 않았어요: ", ""},
      {"workbook to another kind", make_xlsx(dir / "evil.xlsx", {{"x"}}), "링크가 .xlsx 파일이 아닌 곳을 가리켜서 쓰지 않았어요: ", ""},
      {"to a document", docx("good.docx"), "", dir / "real/target.DOCX"},
      {"to a new document", docx("new.docx"), "", dir / "real/new.docx"},
      {"into a missing folder", docx("nowhere.docx"), "링크가 가리키는 폴더가 없어서 쓰지 않았어요: ", ""},
  };
  for (const auto& row : rows) {
    if (row.error_start.empty()) {
      ASSERT_TRUE(row.made) << row.name << ": " << row.made.error();
      EXPECT_EQ(read_bytes(row.written).substr(0, 2), "PK") << row.name;
    } else {
      ASSERT_FALSE(row.made) << row.name;
      EXPECT_TRUE(row.made.error().starts_with(row.error_start)) << row.name << ": " << row.made.error();
    }
  }
  EXPECT_EQ(read_bytes(dir / "passwd"), "root:x:0:0");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  for (const char* name : {"evil.docx", "evil.xlsx", "good.docx", "new.docx", "nowhere.docx"})
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / name)) << name << " stays a link";
}

}  // namespace
