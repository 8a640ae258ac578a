// Documents written by a real office suite (LibreOffice, headless) read back. Converting is
// slow, so the whole fixture set is made once, by three conversions run side by side.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

#include "attach/attach.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::testing::temp_dir;
using corvane::testing::write_file;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

constexpr std::string_view presentation = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
<draw:page draw:name="p1"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="3cm">
<draw:text-box><text:p>First slide</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="p2"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="3cm">
<draw:text-box><text:p>두 번째 슬라이드</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>
)";

TEST(office_files, written_by_libreoffice_read_back) {
  if (!on_path("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  temp_dir dir;
  write_file(dir / "memo.txt", "Hello Corvane\n둘째 문단 & <tag>\n");
  write_file(dir / "table.csv", "alpha,beta\n1,gamma\n");
  write_file(dir / "deck.fodp", presentation);

  std::string script = fmt::format("cd '{}' && (", dir.path().string());
  const std::pair<const char*, const char*> jobs[] = {
      {"docx", "memo.txt"}, {"xlsx", "table.csv"}, {"pptx", "deck.fodp"}};
  for (auto [format, input] : jobs) {
    // Each conversion needs a profile of its own to run beside the others.
    script += fmt::format(
        "timeout 180 soffice -env:UserInstallation=file://{}/profile-{} --headless "
        "--convert-to {} --outdir out {} >log-{} 2>&1 & ",
        dir.path().string(), format, format, input, format);
  }
  script += "wait)";
  ASSERT_EQ(std::system(script.c_str()), 0);

  const auto text_of = [&](const char* name) {
    const auto block = corvane::read_attachment(dir / ("out/" + std::string(name)));
    EXPECT_TRUE(block.has_value()) << name << ": " << (block ? "" : block.error());
    return block ? (*block)["text"].get<std::string>() : std::string();
  };

  // Word's body begins with a blank line: the XML declaration is followed by a line break.
  EXPECT_EQ(text_of("memo.docx"),
            "[붙인 파일: memo.docx]\n\nHello Corvane\n둘째 문단 & <tag>\n\n");

  const std::string sheet = text_of("table.xlsx");
  EXPECT_NE(sheet.find("\nalpha\nbeta\ngamma\n"), std::string::npos) << sheet;
  // Cells are not interpreted: the shared-string cells show their index numbers.
  EXPECT_NE(sheet.find("\n0\t\t1\n1\t\t2\n"), std::string::npos) << sheet;

  const std::string deck = text_of("deck.pptx");
  const auto first = deck.find("[슬라이드 1]\n"), one = deck.find("First slide\n"),
             second = deck.find("[슬라이드 2]\n"), two = deck.find("두 번째 슬라이드\n");
  ASSERT_NE(two, std::string::npos) << deck;
  EXPECT_TRUE(first < one && one < second && second < two) << deck;
}

}  // namespace
