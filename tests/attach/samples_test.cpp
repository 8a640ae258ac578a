// Real HWP 5.0 and HWPX documents written by the word processor that owns the formats. The
// expected texts were worked out from the files themselves: the HWP record streams and the
// HWPX section XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "attach/attach.hpp"

namespace {

// Beside the project; CORVANE_SAMPLES points elsewhere (a worktree, for one).
const std::filesystem::path samples = [] {
  if (const char* dir = std::getenv("CORVANE_SAMPLES")) return std::filesystem::path(dir);
  return std::filesystem::path(CORVANE_SOURCE_DIR) / ".." / "shared" / "samples";
}();

class real_samples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(samples))
      GTEST_SKIP() << "sample documents not found at " << samples.string();
  }
  // The block's text without its "[붙인 파일: …]" line, or "error: " and the error text.
  static std::string text_of(const std::string& relative) {
    const auto path = (samples / relative).string();
    const auto block = corvane::read_attachment(path);
    if (!block) return "error: " + block.error();
    const std::string text = (*block)["text"];
    const std::string prefix = "[붙인 파일: " + std::filesystem::path(relative).filename().string() + "]\n";
    EXPECT_TRUE(text.starts_with(prefix)) << relative;
    return text.substr(prefix.size());
  }
};

const char* const hangul_logo = "\uF53A";  // the word processor's private-use logo character

TEST_F(real_samples, hwp_documents) {
  const std::string logo = hangul_logo;
  const std::pair<const char*, std::string> cases[] = {
      {"hwp/headerfooter.hwp", "첫 페이지\nHeader 이것은 머리말입니다.\nFooter 이것은 꼬리말입니다.\n"},
      {"hwp/textbox.hwp", "그림  캡션\n글상자\n"},
      {"hwp/sample-5017.hwp",
       "한글 2005 예제 파일입니다.\n머리말입니다\n본문 내용입니다. 본 문서는 " + logo +
           "글 워드 프로세서의 파일 저장 형식 중, " + logo + "글 2002 이후 제품에서 사용되는 " +
           logo + "글 문서 파일 형식 5.0 및 " + logo +
           "글 97 문서 파일 형식, HWPML에 관하여 설명한다.\n표표끝\nA0\nB0\nA1\nB10\nB11\n"
           "table2\n표  2x2짜리표\n가나다\n다음 문단\n본 문서는 먼저 " + logo +
           "글 문서 파일 형식 5.0에 관하여 설명한 후, " + logo +
           "글 97 문서 파일 형식, HWPML에 관하여 설명한다. 각 형식에 대한 설명은 문서 파일 형식 "
           "내의 주요한 자료 형식 및 파일 구조, 레코드 구조에 대해서 설명한다.\n미주입니다.\n"
           "이건 각주이지요.\n다음 페이지\n"},
      // An empty table: the body holds no paragraph text, the preview its cell marks.
      {"hwp/table.hwp",
       "<><><>\r\n<>\r\n\r\n\n…(본문에서 글을 찾지 못해 앞부분 미리보기만 읽었어요)"},
      {"hwp/password-12345.hwp", "error: 암호가 걸린 한글 파일이라 못 읽어요"},
      {"hwp/blank.hwp", "error: 안에서 글을 찾지 못했어요"},
  };
  for (const auto& [file, text] : cases) EXPECT_EQ(text_of(file), text) << file;
}

TEST_F(real_samples, hwp_lists_give_each_item_a_line) {
  const std::string numbered = "1\n2\n2-1\n3\n3-1\n3-2\n3-2-1\n3-2-2\n3-2-3\n4\n";
  const std::string expected =
      "글머리표\n1\n2\n3\n글머리표 두 번째\n1\n2\n3\n"
      "문단번호\n" + numbered + "문단번호 두 번째 (번호 이어짐)\n5\n5-1\n"
      "문단번호 세 번째 (새 번호)\n" + numbered +
      "개요\n" + numbered + "개요 두 번째 (번호 이어짐)\n5\n5-1\n"
      "개요 세 번째 (새 번호)\n" + numbered;
  EXPECT_EQ(text_of("hwp/lists.hwp"), expected);
}

// The body of a distribution document is not read (its plain section only holds a notice
// that a newer viewer is needed); the preview stands in, with its own line endings.
TEST_F(real_samples, hwp_distribution_document_gives_its_preview) {
  const std::string text = text_of("hwp/distribution.hwp");
  EXPECT_TRUE(text.starts_with("강남세움복지관 공고 제 2024-08호"));
  EXPECT_NE(text.find("\r\n\r\n2025년 강남세움센터 시설관리원 용역업체 선정 입찰공고\r\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("최저가격낙찰)\r\n  \n…(배포용 문서라 앞부분 미리보기만 읽었어요)"));
  EXPECT_EQ(text.find("배포용 문서입니다"), std::string::npos);
}

TEST_F(real_samples, hwpx_documents) {
  const std::pair<const char*, std::string> cases[] = {
      {"hwpx/SimpleTable.hwpx", "1\n2\n3\n5\n4\n\n\n"},
      {"hwpx/HeaderFooter.hwpx", "꼬리말\n\n머리말 테스트\n\n\n"},
      {"hwpx/blank.hwpx", "error: 안에서 글을 찾지 못했어요"},
      // A click-here field's command, the shapes' descriptions and the file's indentation are
      // markup; the ellipse floats between "이다." and "더" in one run. The rectangle's own
      // text is one empty paragraph: no line follows the paragraph it is anchored in.
      {"hwpx/sample1.hwpx", "수학\n  우리는 수학 이다.더\n\n"},
  };
  for (const auto& [file, text] : cases) EXPECT_EQ(text_of(file), text) << file;
}

TEST_F(real_samples, hwpx_paragraphs_of_a_long_article) {
  const std::string text = text_of("hwpx/multipara.hwpx");
  EXPECT_TRUE(text.starts_with("'어썸킴' 김하성(27·샌디에이고 파드리스)이 시원한 3점홈런을 폭발했다.\n\n"));
  EXPECT_TRUE(text.ends_with("김하성의 3점홈런은 결승타로 남았다.\n\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
}

}  // namespace
