// Plain-text attachments: the bytes decoded to UTF-8 (UTF-16 by its mark, else UTF-8 with bad
// bytes replaced), the cut for the model, and the names a path gives.
#include "attach/attach.hpp"
#include "attach/text_codec.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  if (auto text = decode_text_bytes(bytes)) {
    require(utf8::is_valid(*text), "a decoded text is UTF-8");
    const std::string cut = attach::truncate_text(*text);
    require(utf8::is_valid(cut), "the cut text is UTF-8");
    require(utf8::char_count(cut) <= attach::text_char_limit + 64, "the cut text keeps to its limit");
  } else {
    require(bytes.find('\0') != std::string_view::npos, "only a NUL makes bytes no text");
  }
  // The same bytes as a path: the names that label the block and pick the reader.
  require(utf8::is_valid(display_name(bytes)), "a display name is UTF-8");
  const std::string ext = file_extension(bytes);
  require(utf8::is_valid(ext) && ext.find('/') == std::string::npos, "an extension is one name's end");
  return 0;
}
