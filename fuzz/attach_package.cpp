// ZIP-based attachments (docx, pptx, xlsx, hwpx) from memory: any bytes give a text or an error
// text, never more than the reader's output stop allows, always valid UTF-8.
#include "attach/package_text.hpp"
#include "attach/text_codec.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind the file is attached as; the rest is the file.
  static constexpr std::string_view kinds[] = {"docx", "pptx", "xlsx", "hwpx"};
  const std::string_view ext = kinds[data[0] % 4];
  const std::string_view file = fuzz::as_text(data + 1, size - 1);
  auto text = attach::package_text_from(file, ext);
  if (text) {
    require(utf8::is_valid(*text), "a package's text is UTF-8");
    // The stop is checked after each entry, and one entry's text is at most its markup.
    require(text->size() <= attach::package_output_stop + file.size() * 4 + 4096, "a package's text stays bounded");
    require(utf8::is_valid(attach::truncate_text(std::move(*text))), "the cut text is UTF-8");
  } else {
    require(!text.error().empty() && utf8::is_valid(text.error()), "an error has a UTF-8 text");
  }
  (void)attach::slide_order(file.substr(0, 64));
  (void)attach::section_order(file.substr(0, 64));
  return 0;
}
