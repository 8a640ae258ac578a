/*
 * Checks the word, hwpx and pptx templates and the functions that build new packages from them.
 * The first tests pin entry names, order and compression, and look for the exact strings the
 * writers depend on. The others cover set_core_title, which works on the text of a core part
 * alone, and repack_template, which applies a PackageChanges to a template and gives a new archive
 * or an error. Archives are read back with list_zip, single entries with template_entry.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "docgen/package.hpp"
#include "tests/docgen/support.hpp"

namespace {

using namespace corvane::docgen;
using corvane::testing::list_zip;

// Keeps the archive's order, so one comparison checks names, order and count.
std::vector<std::string> names_of(const std::vector<corvane::testing::zip_listing>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Spells out the template's own order, which is not sorted: the eleven layouts and their
// relationship parts come in the broken sequences below. A template saved again with its entries
// reordered needs a new list here.
std::vector<std::string> pptx_entry_names() {
  std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "ppt/_rels/presentation.xml.rels",
                                    "ppt/presentation.xml"};
  for (int n : {6, 8, 9, 10, 11}) names.push_back(fmt::format("ppt/slideLayouts/_rels/slideLayout{}.xml.rels", n));
  names.push_back("ppt/slideMasters/_rels/slideMaster1.xml.rels");
  for (int n : {1, 2, 3, 4, 5, 7}) names.push_back(fmt::format("ppt/slideLayouts/_rels/slideLayout{}.xml.rels", n));
  for (int n : {11, 9, 3, 2, 1}) names.push_back(fmt::format("ppt/slideLayouts/slideLayout{}.xml", n));
  names.push_back("ppt/slideMasters/slideMaster1.xml");
  for (int n : {10, 4, 6, 8, 5, 7}) names.push_back(fmt::format("ppt/slideLayouts/slideLayout{}.xml", n));
  for (const char* n : {"ppt/theme/theme1.xml", "ppt/viewProps.xml", "ppt/tableStyles.xml", "ppt/presProps.xml",
                        "docProps/app.xml", "docProps/core.xml"})
    names.push_back(n);
  return names;
}

TEST(templates, hold_their_entries_in_order_all_deflated_but_the_mimetype) {
  struct Row {
    const char* name;
    TemplatePackage package;
    std::vector<std::string> entries;
  };
  const Row rows[] = {
      {"word", word_template(),
       {"[Content_Types].xml", "_rels/.rels", "customXml/_rels/item1.xml.rels", "customXml/item1.xml",
        "customXml/itemProps1.xml", "docProps/app.xml", "docProps/core.xml", "word/_rels/document.xml.rels",
        "word/document.xml", "word/fontTable.xml", "word/numbering.xml", "word/settings.xml", "word/styles.xml",
        "word/stylesWithEffects.xml", "word/theme/theme1.xml", "word/webSettings.xml"}},
      {"hwpx", hwpx_template(),
       {"mimetype", "version.xml", "Contents/header.xml", "Contents/section0.xml", "Preview/PrvText.txt",
        "settings.xml", "Preview/PrvImage.png", "META-INF/container.rdf", "Contents/content.hpf",
        "META-INF/container.xml", "META-INF/manifest.xml"}},
      {"pptx", pptx_template(), pptx_entry_names()},
  };
  for (const auto& row : rows) {
    const auto entries = list_zip(std::string(row.package));
    EXPECT_EQ(names_of(entries), row.entries) << row.name;
    // ZIP method 0 is stored, 8 is deflate.
    for (const auto& e : entries) EXPECT_EQ(e.method, e.name == "mimetype" ? 0 : 8) << row.name << " " << e.name;
  }
  EXPECT_EQ(*template_entry(hwpx_template(), "mimetype"), "application/hwp+zip");
}

// The ids and markers the writers name must be in the parts a reader resolves them in.
TEST(templates, carry_what_the_writers_refer_to) {
  struct Row {
    TemplatePackage package;
    const char* entry;
    std::vector<std::string> needles;
  };
  std::vector<std::string> char_props;
  // The closing quote in the needle keeps id 1 from matching id 10.
  for (int id = 0; id <= 10; ++id) char_props.push_back(fmt::format("<hh:charPr id=\"{}\" ", id));
  for (const char* s : {"<hh:charPr id=\"7\" height=\"1600\"", "<hh:charPr id=\"8\" height=\"1300\"",
                        "<hh:charPr id=\"9\" height=\"1100\"", "<hh:borderFill id=\"3\" ", "<hh:paraPr id=\"0\" ",
                        "<hh:style id=\"0\" type=\"PARA\" name=\"바탕글\" engName=\"Normal\" paraPrIDRef=\"0\" charPrIDRef=\"0\""})
    char_props.push_back(s);
  // Needles match byte for byte, so a different attribute order or spacing fails even where the
  // XML means the same. A match shows only that the string occurs somewhere in the entry, not that
  // two needles belong to one element. In section0.xml the width 59528 less two side margins of
  // 8504 leaves 42520 for content.
  const Row rows[] = {
      {word_template(), "word/styles.xml",
       {"w:styleId=\"Title\"", "w:styleId=\"Heading1\"", "w:styleId=\"Heading2\"", "w:styleId=\"Heading3\"",
        "w:styleId=\"ListBullet\"", "w:styleId=\"ListBullet2\"", "w:styleId=\"ListBullet3\"", "w:styleId=\"TableGrid\"",
        "<w:numId w:val=\"1\"/>", "<w:numId w:val=\"2\"/>", "<w:numId w:val=\"3\"/>"}},
      {word_template(), "word/numbering.xml",
       {"<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/>", "<w:ind w:left=\"360\" w:hanging=\"360\"/>",
        "<w:ind w:left=\"720\" w:hanging=\"360\"/>", "<w:ind w:left=\"1080\" w:hanging=\"360\"/>"}},
      {word_template(), "docProps/core.xml", {"<dc:title/>", "<dc:creator>Corvane</dc:creator>"}},
      {hwpx_template(), "Contents/header.xml", char_props},
      {hwpx_template(), "Contents/section0.xml",
       {"</hp:ctrl></hp:run>", "width=\"59528\" height=\"84186\"",
        "left=\"8504\" right=\"8504\" top=\"5668\" bottom=\"4252\""}},
      {hwpx_template(), "Contents/content.hpf", {"<opf:title/>", "Corvane"}},
      {pptx_template(), "ppt/presentation.xml", {"</p:sldMasterIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/>"}},
      {pptx_template(), "ppt/slideLayouts/slideLayout1.xml",
       {"type=\"title\"", "name=\"Title 1\"", "<p:ph type=\"ctrTitle\"/>", "name=\"Subtitle 2\"",
        "<p:ph type=\"subTitle\" idx=\"1\"/>"}},
      {pptx_template(), "ppt/slideLayouts/slideLayout2.xml",
       {"type=\"obj\"", "<p:ph type=\"title\"/>", "name=\"Content Placeholder 2\"", "<p:ph idx=\"1\"/>"}},
      {pptx_template(), "docProps/core.xml", {"<dc:title></dc:title>", "<dc:creator>Corvane</dc:creator>"}},
  };
  for (const auto& row : rows) {
    const auto text = template_entry(row.package, row.entry);
    // Stops at a missing entry because the search below dereferences the result; a missing needle
    // is recorded and the loop goes on.
    ASSERT_TRUE(text) << row.entry << ": " << text.error();
    for (const auto& needle : row.needles) EXPECT_NE(text->find(needle), std::string::npos) << row.entry << ": " << needle;
  }
  // PresentationML places its single sldIdLst between sldMasterIdLst and sldSz, which the table
  // above expects side by side. A list already in the template would clash with one inserted
  // there.
  EXPECT_EQ(template_entry(pptx_template(), "ppt/presentation.xml")->find("sldIdLst"), std::string::npos);
  EXPECT_EQ(template_entry(pptx_template(), "ppt/_rels/presentation.xml.rels")->find("rIdS"), std::string::npos);
}

TEST(templates, a_missing_entry_is_named) {
  const auto missing = template_entry(word_template(), "word/nope.xml");
  ASSERT_FALSE(missing);
  // Only the start of the message is fixed; the text after the colon is free to vary.
  EXPECT_TRUE(missing.error().starts_with("서식에 word/nope.xml이 없어요: ")) << missing.error();
}

TEST(set_core_title, fills_the_title_element) {
  struct Row {
    const char* name;
    std::string_view core;
    std::string_view title;
    std::string_view result;
  };
  // Titles are trimmed and escaped. A blank title still turns the self-closed element into a start
  // and end tag, and a part without a title element comes back unchanged.
  const Row rows[] = {
      {"self-closed", "<a><dc:title/><b/></a>", " R&D ", "<a><dc:title>R&amp;D</dc:title><b/></a>"},
      {"start and end", "<a><dc:title></dc:title></a>", "보고서", "<a><dc:title>보고서</dc:title></a>"},
      {"replaces an old title", "<dc:title>old</dc:title>", "new", "<dc:title>new</dc:title>"},
      {"empty title", "<dc:title/>", "  ", "<dc:title></dc:title>"},
      {"no title element", "<a/>", "x", "<a/>"},
  };
  for (const auto& row : rows) EXPECT_EQ(set_core_title(row.core, row.title), row.result) << row.name;
}

TEST(repack_template, rebuilds_in_order_with_fixed_dates) {
  PackageChanges changes;
  changes.replaced["Contents/section0.xml"] = "<new/>";
  // A replacement for a name the template lacks is skipped: it is neither added nor reported as an
  // error.
  changes.replaced["not/in/template.xml"] = "never written";
  changes.added = {{"extra/one.xml", "1"}, {"extra/two.xml", "2"}};
  // This entry already leads the template, so moving one to the front is left to the next test.
  changes.stored_first = "mimetype";
  const auto bytes = repack_template(hwpx_template(), changes);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto entries = list_zip(*bytes);
  // Eleven template entries plus two added ones. ASSERT guards the fixed indexes below.
  ASSERT_EQ(entries.size(), 13u);
  EXPECT_EQ(entries.front().name, "mimetype");
  EXPECT_EQ(entries.front().method, 0);
  EXPECT_EQ(entries.front().content, "application/hwp+zip");
  EXPECT_EQ(entries[3].name, "Contents/section0.xml");
  EXPECT_EQ(entries[3].content, "<new/>");
  EXPECT_EQ(entries[11].name, "extra/one.xml");
  EXPECT_EQ(entries[12].content, "2");
  for (const auto& e : entries) {
    EXPECT_NE(e.name, "not/in/template.xml");
    EXPECT_EQ(e.method, e.name == "mimetype" ? 0 : 8) << e.name;
    // A DOS date holds years since 1980 from bit 9, the month from bit 5 and the day below: 0 + 1
    // * 32 + 1 = 33, or 0x21.
    EXPECT_EQ(e.dos_date, 0x0021) << e.name;  // 1980-01-01
    EXPECT_EQ(e.dos_time, 0) << e.name;
  }
  // The stored-first entry's local header, as readers that sniff the type see it.
  EXPECT_EQ(bytes->substr(30, 8), "mimetype");
  // The fixed part of a local header is 30 bytes and the name takes 8, so content starts at 38
  // only if the header has no extra field.
  EXPECT_EQ(bytes->substr(38, 19), "application/hwp+zip");
}

TEST(repack_template, moves_the_stored_first_entry_to_the_front) {
  PackageChanges changes;
  changes.stored_first = "docProps/core.xml";
  const auto entries = list_zip(*repack_template(word_template(), changes));
  EXPECT_EQ(entries.front().name, "docProps/core.xml");
  EXPECT_EQ(entries.front().method, 0);
  // The entry moved from seventh place to the front, so the former first entry is now second and
  // the total stays 16.
  EXPECT_EQ(entries[1].name, "[Content_Types].xml");
  EXPECT_EQ(entries.size(), 16u);
}

TEST(repack_template, refuses_what_is_no_archive) {
  // At 36 bytes this text is longer than ZIP's 22-byte end record, so its content, not its length,
  // has to be refused. The line below covers empty input.
  EXPECT_FALSE(repack_template("not a zip archive at all, not at all", {}));
  EXPECT_FALSE(template_entry("", "x"));
}

}  // namespace
