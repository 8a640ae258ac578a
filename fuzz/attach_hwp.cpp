// HWP 5.0 attachments: the Compound File container through our reader and the record walk, the raw
// inflate of compressed sections, and the walk over a section in any chunking.
#include "attach/hwp_records.hpp"
#include "attach/hwp_text.hpp"
#include "attach/text_codec.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {  // a whole file
      auto text = attach::hwp_text_from(rest);
      if (text) require(utf8::is_valid(*text), "an HWP file's text is UTF-8");
      else require(!text.error().empty() && utf8::is_valid(text.error()), "an error has a UTF-8 text");
      break;
    }
    case 1: {  // one decoded section, whole and in pieces
      std::string whole;
      const bool complete = attach::walk_hwp_records(rest, whole);
      require(utf8::is_valid(whole), "a section's text is UTF-8");
      FuzzedDataProvider sizes(data, size);
      std::string pieced;
      attach::hwp_record_walker walker(pieced);
      for (auto piece : fuzz::random_chunks(rest, sizes)) walker.feed(piece);
      require(pieced == whole, "a section gives the same text in any chunking");
      require(walker.finish() == complete, "a section ends cleanly in any chunking or in none");
      break;
    }
    case 2: {  // a compressed section, inflated under a small cap
      constexpr std::uint64_t cap = 1 << 20;
      auto inflated = attach::inflate_raw(rest, cap);
      if (inflated) {
        require(inflated->size() <= cap, "inflating stays within the cap");
        std::string out;
        attach::walk_hwp_records(*inflated, out);
        require(utf8::is_valid(out), "a section's text is UTF-8");
      }
      std::string text = attach::hwp_para_text(rest);
      require(utf8::is_valid(text), "a paragraph's text is UTF-8");
      break;
    }
  }
  return 0;
}
