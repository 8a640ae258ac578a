#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace corvane {

// The `list_dir` body: one line per entry of one folder (folders first, then files with their
// sizes in short units), at most 200 entry lines and a count of the rest. Reads the folder
// itself only, never below it. Blocking (one directory read), cheap enough to run inline.
// Returns the text for the model, or the Korean error text.
std::expected<std::string, std::string> list_folder(std::string_view path);

}  // namespace corvane
