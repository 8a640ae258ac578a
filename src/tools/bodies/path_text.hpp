#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Textual path pieces as the tools name them: trailing separators and trailing "." components
// do not count, "." and ".." are never a name, and the root has no name.
struct PathSplit {
  std::string_view parent;  // everything before the last name ("" for a bare name, "/" at the root)
  std::string_view name;
};
std::optional<PathSplit> split_last(std::string_view path);

// `base` joined with `name` by one separator ("" + name is name).
std::string join_path(std::string_view base, std::string_view name);

// The lower-cased text after the last "." of the last name, when that dot is not the name's
// first character ("a." has the empty extension); none otherwise.
std::optional<std::string> lower_extension(std::string_view path);

// Refuses a name a file manager could not show whole: a line feed or another control character
// (C0, DEL or C1) anywhere in it. The refusal is the model's to relay to the user.
std::optional<std::string> control_character_refusal(std::string_view path);

}  // namespace corvane
