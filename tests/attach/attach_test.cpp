#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "attach/attach.hpp"
#include "attach/file_read.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::testing::temp_dir;
using corvane::testing::write_file;

// A file of `size` bytes without writing them (sparse), or filled with `fill`.
void make_sized(const std::string& path, uint64_t size, char fill = '\0') {
  if (fill != '\0') {
    write_file(path, std::string(size, fill));
    return;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
  ::close(fd);
}

struct limit_case {
  const char* label;
  const char* name;
  uint64_t size;
  char fill;
  const char* error;  // nullptr: the size test passes
};

class size_limits : public ::testing::TestWithParam<limit_case> {};

TEST_P(size_limits, hold_at_their_boundaries) {
  const auto& c = GetParam();
  temp_dir dir;
  make_sized(dir / c.name, c.size, c.fill);
  const auto block = corvane::read_attachment(dir / c.name);
  if (!c.error) {
    ASSERT_TRUE(block.has_value()) << block.error();
  } else {
    ASSERT_FALSE(block.has_value());
    EXPECT_EQ(block.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    attach, size_limits,
    ::testing::Values(
        limit_case{"png_at_limit", "a.png", 5'242'880, 0, nullptr},
        limit_case{"png_one_over", "a.png", 5'242'881, 0, "너무 커요 (5MB 넘음)"},
        limit_case{"pdf_at_limit", "a.pdf", 33'554'432, 0, nullptr},
        limit_case{"pdf_one_over", "a.pdf", 33'554'433, 0, "너무 커요 (32MB 넘음)"},
        // At the limit the package readers get the file, and say what it really is.
        limit_case{"docx_at_limit", "a.docx", 52'428'800, 0, "오피스 파일 모양이 아니에요"},
        limit_case{"docx_one_over", "a.docx", 52'428'801, 0, "너무 커요 (50MB 넘음)"},
        limit_case{"hwp_at_limit", "a.hwp", 52'428'800, 0, "한글 파일 모양이 아니에요"},
        limit_case{"hwp_one_over", "a.hwp", 52'428'801, 0, "너무 커요 (50MB 넘음)"},
        limit_case{"text_at_limit", "a.txt", 204'800, 'a', nullptr},
        limit_case{"text_one_over", "a.txt", 204'801, 'a', "글 파일이 아니거나 너무 커요(200KB 초과)"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(attach, picks_the_form_by_lower_cased_extension) {
  temp_dir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"PHOTO.JPG", "image/jpeg"}, {"a.Png", "image/png"},     {"b.jpeg", "image/jpeg"},
      {"c.GIF", "image/gif"},      {"d.webp", "image/webp"},   {"e.tar.png", "image/png"},
      {"README", "text"},          {".docx", "text"},          {"f.svg", "text"},
      {"g.", "text"},              {"scan.PDF", "application/pdf"},
  };
  for (auto [name, expected] : cases) {
    write_file(dir / name, "x");
    const auto block = corvane::read_attachment(dir / name);
    ASSERT_TRUE(block.has_value()) << name << ": " << block.error();
    const std::string got = (*block)["type"] == "text"
                                ? std::string("text")
                                : (*block)["source"]["media_type"].get<std::string>();
    EXPECT_EQ(got, expected) << name;
  }
}

TEST(attach, folders_are_refused_by_the_form_they_claim) {
  temp_dir dir;
  std::filesystem::create_directory(dir / "scan.pdf");
  std::filesystem::create_directory(dir / "notes.txt");
  EXPECT_EQ(corvane::read_attachment(dir / "scan.pdf").error(), "파일이 아니에요");
  EXPECT_EQ(corvane::read_attachment(dir / "notes.txt").error(),
            "글 파일이 아니거나 너무 커요(200KB 초과)");
}

TEST(attach, blocks_serialise_with_members_in_byte_order) {
  temp_dir dir;
  write_file(dir / "dot.png", "\x89PNG");
  write_file(dir / "보고서.pdf", "%PDF-1");
  write_file(dir / "a.txt", "hello");
  write_file(dir / "empty.txt", "");
  EXPECT_EQ(corvane::read_attachment(dir / "dot.png")->dump(),
            R"({"source":{"data":"iVBORw==","media_type":"image/png","type":"base64"},"type":"image"})");
  EXPECT_EQ(corvane::read_attachment(dir / "보고서.pdf")->dump(),
            R"({"source":{"data":"JVBERi0x","media_type":"application/pdf","type":"base64"},)"
            R"("title":"보고서.pdf","type":"document"})");
  EXPECT_EQ(corvane::read_attachment(dir / "a.txt")->dump(),
            R"({"text":"[붙인 파일: a.txt]\nhello","type":"text"})");
  EXPECT_EQ(corvane::read_attachment(dir / "empty.txt")->dump(),
            R"({"text":"[붙인 파일: empty.txt]\n","type":"text"})");
}

TEST(attach, text_blocks_are_cut_at_sixty_thousand_characters) {
  temp_dir dir;
  std::string text;
  for (int i = 0; i < 60'001; ++i) text += "가";  // 180,003 bytes: under the file limit
  write_file(dir / "long.txt", text);
  const auto block = corvane::read_attachment(dir / "long.txt");
  ASSERT_TRUE(block.has_value());
  const std::string expected = "[붙인 파일: long.txt]\n" + text.substr(0, 180'000) +
                               "\n…(너무 길어서 여기까지만 넣었어요)";
  EXPECT_EQ((*block)["text"], expected);
}

TEST(attach, display_name_is_the_final_component) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/a.txt", "a.txt"}, {"rel/b.docx", "b.docx"}, {"/home/u/dir/", "dir"},
      {"/home/u/dir/.", "dir"},   {"/home/u/..", "/home/u/.."}, {"/", "/"},
      {"c.txt", "c.txt"},         {"/tmp/\xFF.txt", "\xEF\xBF\xBD.txt"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(corvane::display_name(path), name) << path;
}

TEST(attach, read_attachments_keeps_order_and_reports_each_failure) {
  temp_dir dir;
  write_file(dir / "ok.txt", "fine");
  write_file(dir / "b.txt", "also");
  const std::vector<std::string> paths{dir / "missing.txt", dir / "ok.txt", dir / "bad.docx",
                                       dir / "b.txt"};
  write_file(dir / "bad.docx", "not a zip");
  const auto [blocks, errors] = corvane::read_attachments(paths);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["text"], "[붙인 파일: ok.txt]\nfine");
  EXPECT_EQ(blocks[1]["text"], "[붙인 파일: b.txt]\nalso");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "missing.txt: 파일을 열 수 없어요: No such file or directory (os error 2)");
  EXPECT_EQ(errors[1], "bad.docx: 오피스 파일 모양이 아니에요");

  const auto [none, no_errors] = corvane::read_attachments({});
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(no_errors.empty());
}

TEST(attach, a_path_holding_nul_is_refused) {
  const std::string path("/tmp/a\0b.txt", 12);
  EXPECT_EQ(corvane::read_text_file(path).error(),
            "파일을 열 수 없어요: Invalid argument (os error 22)");
  EXPECT_FALSE(corvane::read_attachment(std::string("/tmp/a\0b.png", 12)).has_value());
}

// The size test and the read are separate steps: the read itself must hold the limit.
TEST(attach, a_file_that_grows_after_the_size_test_is_still_bounded) {
  temp_dir dir;
  const std::string path = dir / "grow.png";
  write_file(path, std::string(100, 'x'));
  ASSERT_TRUE(corvane::attach::check_file(path, 100).has_value());
  std::ofstream(path, std::ios::app) << "more";
  EXPECT_EQ(corvane::attach::file_base64(path, 100).error(), "너무 커요 (0MB 넘음)");
}

TEST(attach, a_file_that_reports_a_wrong_size_is_read_only_to_its_limit) {
  // Files under /proc report size 0 whatever they hold.
  const auto small = corvane::attach::read_bounded("/proc/self/status", 16);
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().fault, corvane::attach::read_fault::too_big);
  const auto whole = corvane::attach::read_bounded("/proc/self/status", 1 << 20);
  ASSERT_TRUE(whole.has_value());
  EXPECT_NE(whole->find("Name:"), std::string::npos);
}

TEST(attach, a_fifo_is_refused_without_waiting_for_a_writer) {
  temp_dir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(corvane::read_text_file(dir / "pipe.txt").error(),
            "글 파일이 아니거나 너무 커요(200KB 초과)");
  EXPECT_EQ(corvane::read_attachment(dir / "pipe.png").error(), "파일이 아니에요");
  const auto direct = corvane::attach::read_bounded(dir / "pipe.png", 10);
  EXPECT_EQ(direct.error().fault, corvane::attach::read_fault::not_regular);
}

}  // namespace
