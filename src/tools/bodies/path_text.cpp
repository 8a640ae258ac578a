/*
 * Works on paths purely as text, without touching the file system. The extension lookup builds on
 * the same split that yields parent and name.
 */
#include "tools/bodies/path_text.hpp"

#include "base/utf8.hpp"

namespace corvane {

// Both returned views point into the caller's text, which must outlive them.
std::optional<PathSplit> split_last(std::string_view path) {
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Removing "/." can expose another slash, hence the loop: "a/b/./" becomes "a/b/.", then
    // "a/b". A lone "/." becomes the root, which has no name.
    if (path.size() >= 2 && path.ends_with("/.")) { path.remove_suffix(2); if (path.empty()) path = "/"; continue; }
    break;
  }
  if (path.empty() || path == "/" || path == "." ) return std::nullopt;
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::nullopt;
  std::string_view parent;
  if (slash != std::string_view::npos) {
    parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    if (parent.empty()) parent = path.substr(0, 1);  // the root itself
  }
  return PathSplit{parent, name};
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::optional<std::string> lower_extension(std::string_view path) {
  auto split = split_last(path);
  if (!split) return std::nullopt;
  auto dot = split->name.rfind('.');
  // "a.tar.GZ" gives "gz"; ".profile" gives none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return utf8::to_lower(split->name.substr(dot + 1));
}

std::optional<std::string> control_character_refusal(std::string_view path) {
  for (std::size_t i = 0; i < path.size();) {
    // Advances i itself. Whole scalars are tested because bytes 0x80 to 0x9F also occur inside
    // ordinary UTF-8 characters.
    const char32_t c = utf8::next_scalar(path, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      return "파일 이름에 줄바꿈 같은 제어 문자는 넣을 수 없어요. 다른 이름으로 알려 주세요.";
  }
  return std::nullopt;
}

}  // namespace corvane
