/*
 * Checks how read_file_body chooses a reader from the path, with both readers defined here to log
 * their calls. A NUL or a PDF ending is refused before either one runs; office endings go to
 * read_attachment whatever their case, and the rest to read_text_file. The logs and the prepared
 * answer are shared by the whole file, so SetUp resets them before each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/bodies/files.hpp"
#include "attach/attach.hpp"

// Stand-ins for the attachment readers: this suite checks which reader the tool asks and what
// it makes of the answer, not the readers themselves.
namespace corvane {
namespace {
std::vector<std::string> attachment_calls, text_calls;
std::expected<nlohmann::json, std::string> attachment_answer;
}  // namespace

// Sits outside the unnamed namespace because it needs external linkage for the call in
// read_file_body to reach it.
std::expected<nlohmann::json, std::string> read_attachment(std::string_view path) {
  attachment_calls.emplace_back(path);
  return attachment_answer;
}

std::expected<std::string, std::string> read_text_file(std::string_view path) {
  text_calls.emplace_back(path);
  return "plain text of " + std::string(path);
}

namespace {

class ReadFileBody : public ::testing::Test {
 protected:
  void SetUp() override {
    attachment_calls.clear();
    text_calls.clear();
    attachment_answer = nlohmann::json{{"text", "[붙인 파일: x.HWPX]\nbody"}, {"type", "text"}};
  }
};

TEST_F(ReadFileBody, PdfIsRefusedWithTheDropHint) {
  auto result = read_file_body("/a/Report.PDF");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "PDF는 사용자가 섬에 끌어다 놓으면 내용을 바로 볼 수 있어요. 끌어다 놓아 달라고 말해 주세요.");
  EXPECT_TRUE(attachment_calls.empty() && text_calls.empty());
}

TEST_F(ReadFileBody, OfficePackagesGoThroughTheAttachmentReader) {
  for (const char* path : {"/a/x.HWPX", "/a/x.docx", "/a/x.pptx", "/a/x.Xlsx", "/a/x.hwp"}) {
    auto result = read_file_body(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(*result, "[붙인 파일: x.HWPX]\nbody");
  }
  EXPECT_EQ(attachment_calls.size(), 5u);
  EXPECT_TRUE(text_calls.empty());
}

TEST_F(ReadFileBody, AttachmentErrorsAndBlocksWithoutText) {
  // A block with no text key gives an empty string, not an error.
  attachment_answer = nlohmann::json{{"type", "text"}};
  EXPECT_EQ(read_file_body("/a/x.docx"), "");
  attachment_answer = std::unexpected(std::string("파일이 없어요"));
  EXPECT_EQ(read_file_body("/a/x.docx").error(), "파일이 없어요");
}

TEST_F(ReadFileBody, EverythingElseIsPlainText) {
  // Only the last extension counts, so archive.docx.txt is text, and .hwpx is a bare name with no
  // extension.
  for (const char* path : {"/a/notes", "/a/notes.md", "/a/.hwpx", "/a/archive.docx.txt"}) {
    auto result = read_file_body(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(*result, "plain text of " + std::string(path));
  }
  EXPECT_TRUE(attachment_calls.empty());
}

TEST_F(ReadFileBody, NulIsRefusedBeforeAnyReader) {
  // The length is needed to get past the NUL: 8 + 1 + 4 = 13 bytes. The path ends in .pdf, yet the
  // error is not the PDF hint, so the NUL check comes first.
  auto result = read_file_body(std::string("/a/x.txt\0.pdf", 13));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "파일을 읽지 못했어요: Invalid argument");
  EXPECT_TRUE(attachment_calls.empty() && text_calls.empty());
}

}  // namespace
}  // namespace corvane
