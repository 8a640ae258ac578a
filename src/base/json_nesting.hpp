#pragma once
// How deep arrays and objects nest in a JSON text, read from its bytes alone, before a parser
// builds a value from it.
#include <cstddef>
#include <string_view>

namespace corvane {

// Far past anything our peers write. A parsed value much deeper (a line of a few megabytes can
// nest a million levels) would make the JSON library's recursive parts (copying, writing,
// comparing) run out of stack and end the process.
inline constexpr std::size_t kJsonNestingLimit = 512;

// Whether no array or object in `text` lies more than `limit` levels deep; brackets inside
// strings do not count. Any bytes are taken: text that is no JSON is the parser's to refuse.
bool json_nesting_within(std::string_view text, std::size_t limit = kJsonNestingLimit);

}  // namespace corvane
