/*
 * Checks the arguments of shell commands before they are acted on. A JSON rectangle passes through
 * one number check per side, and the first failure travels back as text in the unexpected branch,
 * so the caller gets either a whole rectangle, none, or a reason. The language and link tests are
 * plain yes-or-no answers, and nothing here keeps changing state.
 */
#include "shell/shell_args.hpp"

#include <array>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace corvane {

namespace {

// The slash after each host is part of the match; without it a longer host name that merely begins
// the same way would pass.
constexpr std::array<std::string_view, 4> link_prefixes{
    "https://corvane.kr/",
    "https://music.youtube.com/",
    "https://console.anthropic.com/",
    "https://code.claude.com/docs/en/setup",
};

// How the reader names a value it did not expect, e.g. `string "abc"`.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    // By default dump throws on invalid UTF-8; replacing bad bytes lets the error text still be
    // built.
    case nlohmann::json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::null: return "null";
    default: return fmt::format("number {}", v.dump());
  }
}

std::expected<double, std::string> number(const nlohmann::json& v) {
  // Integers and floats both pass, but a quoted "3" is refused, not converted.
  if (!v.is_number()) return std::unexpected(fmt::format("invalid type: {}, expected f64", describe(v)));
  return v.get<double>();
}

}  // namespace

bool lang_is_english(std::string_view lang) {
  lang = utf8::trim(lang);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  // The size test must come first, as it guards both index reads; "KO-kr" is Korean, an empty tag
  // English.
  const bool korean = lang.size() >= 2 && lower(lang[0]) == 'k' && lower(lang[1]) == 'o';
  return !korean;
}

std::expected<std::optional<hover::css_rect>, std::string> decode_hit_rect(const nlohmann::json* value) {
  // Success holding an empty optional, which callers must tell apart from an error.
  if (value == nullptr || value->is_null()) return std::optional<hover::css_rect>{};
  std::array<double, 4> xywh{};
  if (value->is_object()) {
    constexpr std::array<const char*, 4> keys{"x", "y", "w", "h"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto it = value->find(keys[i]);
      if (it == value->end()) return std::unexpected(fmt::format("missing field `{}`", keys[i]));
      auto n = number(*it);
      if (!n) return std::unexpected(n.error());
      xywh[i] = *n;
    }
  } else if (value->is_array()) {
    if (value->size() != 4)
      return std::unexpected(fmt::format("invalid length {}, expected struct Rect with 4 elements", value->size()));
    for (std::size_t i = 0; i < 4; ++i) {
      auto n = number((*value)[i]);
      if (!n) return std::unexpected(n.error());
      xywh[i] = *n;
    }
  } else {
    return std::unexpected(fmt::format("invalid type: {}, expected struct Rect", describe(*value)));
  }
  return std::optional<hover::css_rect>{hover::css_rect{xywh[0], xywh[1], xywh[2], xywh[3]}};
}

std::span<const std::string_view> allowed_link_prefixes() { return link_prefixes; }

bool link_allowed(std::string_view url) {
  for (auto prefix : link_prefixes)
    if (url.starts_with(prefix)) return true;
  return false;
}

}  // namespace corvane
