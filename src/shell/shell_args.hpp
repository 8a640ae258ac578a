#pragma once
// The argument rules of the shell's own commands that are more than "a string" or "a boolean":
// the language choice, the hit rectangle and the links the page may open.
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/hover/hover.hpp"

namespace corvane {

// set_lang: English unless the tag, trimmed of Unicode white space and lower-cased, is at least
// two bytes and starts "ko".
bool lang_is_english(std::string_view lang);

// set_hit_rect's "rect": absent or null = none; an object with numbers x, y, w, h (other
// members ignored); or a list of exactly four numbers. Anything else is refused with the
// reason the argument error names.
std::expected<std::optional<hover::css_rect>, std::string> decode_hit_rect(const nlohmann::json* value);

// The four addresses open_link may open, in order: the maker's site, the music player, the
// model vendor's console and the agent's setup page. Compared byte for byte as prefixes.
std::span<const std::string_view> allowed_link_prefixes();
bool link_allowed(std::string_view url);

}  // namespace corvane
