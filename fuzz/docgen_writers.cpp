// The Markdown reader and the template writers (Word, HWPX, PowerPoint) on any title and text the
// model may send: every package they make opens again through our own attachment reader.
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "attach/package_text.hpp"
#include "docgen/document.hpp"
#include "docgen/markdown.hpp"
#include "docgen/package.hpp"
#include "docgen/writers.hpp"
#include "support.hpp"

using namespace corvane;
using namespace corvane::docgen;
using fuzz::require;

namespace {

// The reader's answer for a package without any text: the one failure a written file may give,
// for a request whose texts are all blank or markup.
constexpr std::string_view no_text = "안에서 글을 찾지 못했어요";

// Slides from lines as a model would group them: "# " opens a slide, "## " is its subtitle, any
// other line a bullet.
std::vector<Slide> slides_of(std::string_view text) {
  std::vector<Slide> slides;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.starts_with("# ") || slides.empty()) slides.push_back({std::string(line.substr(line.starts_with("# ") ? 2 : 0)), {}, {}});
    else if (line.starts_with("## ")) slides.back().subtitle = std::string(line.substr(3));
    else slides.back().bullets.emplace_back(line);
  }
  return slides;
}

// The template cut down to the entries a writer replaces (and HWPX's stored-first one): the
// repacker and the reader then see every entry that varies, and a run is not spent deflating
// the hundreds of kilobytes of fixed parts again for every input.
std::string cut_template(TemplatePackage package, const PackageChanges& changes) {
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, nullptr);
  zip_source_keep(sink);
  zip_t* za = zip_open_from_source(sink, ZIP_TRUNCATE, nullptr);
  if (za == nullptr) fuzz::fail("a zip in memory");
  std::vector<std::string> names;
  if (changes.stored_first) names.push_back("mimetype");
  for (const auto& [name, _] : changes.replaced) names.push_back(name);
  for (const auto& name : names) {
    auto text = template_entry(package, name);
    if (!text) fuzz::fail("a template holds the entries its writer replaces");
    auto* copy = static_cast<char*>(std::malloc(text->size() + 1));
    std::memcpy(copy, text->data(), text->size());
    zip_source_t* entry = zip_source_buffer(za, copy, text->size(), 1);
    if (zip_file_add(za, name.c_str(), entry, ZIP_FL_ENC_UTF_8) < 0) fuzz::fail("a zip entry");
  }
  if (zip_close(za) != 0) fuzz::fail("a zip in memory");
  zip_source_open(sink);
  zip_source_seek(sink, 0, SEEK_END);
  const auto size = zip_source_tell(sink);
  zip_source_seek(sink, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(sink, bytes.data(), bytes.size());
  zip_source_close(sink);
  zip_source_free(sink);
  return bytes;
}

void reopen(const std::expected<PackageChanges, std::string>& changes, TemplatePackage package, std::string_view ext) {
  if (!changes) {
    require(!changes.error().empty(), "a refused document says why");
    return;
  }
  static std::map<std::string_view, std::string> cut;
  auto& small = cut[ext];
  if (small.empty()) small = cut_template(package, *changes);
  auto bytes = repack_template(small, *changes);
  require(bytes.has_value(), "a template repacks with its changes");
  auto text = attach::package_text_from(*bytes, ext);
  if (!text) require(text.error() == no_text, "a written document opens again");
  else require(utf8::is_valid(*text), "a written document's text is UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int kind = input.ConsumeIntegralInRange<int>(0, 2);
  const auto seed = input.ConsumeIntegral<std::uint32_t>();
  // The tools' texts come out of JSON, so they are always UTF-8.
  const std::string title = utf8::lossy(input.ConsumeRandomLengthString(256));
  const std::string text = utf8::lossy(input.ConsumeRemainingBytesAsString());

  const auto blocks = parse_markdown(text);
  for (const auto& block : blocks)
    if (const auto* table = std::get_if<Table>(&block)) {
      require(!table->rows.empty(), "a table has a row");
      for (const auto& row : table->rows)
        require(!row.empty() && row.size() == table->rows.front().size(), "a table's rows have its width");
    }
  (void)document_summary(blocks);
  switch (kind) {
    case 0: reopen(docx_changes(title, blocks), word_template(), "docx"); break;
    case 1: reopen(hwpx_changes(title, blocks, seed), hwpx_template(), "hwpx"); break;
    case 2: {
      const auto slides = slides_of(text);
      auto changes = pptx_changes(slides, title);
      if (!slides.empty() && slides.size() <= max_slides) require(changes.has_value(), "up to 60 slides are written");
      reopen(changes, pptx_template(), "pptx");
      break;
    }
  }
  return 0;
}
