#pragma once
#include <string>
#include <string_view>

#include "tools/contract/tool_call.hpp"

namespace corvane {

// The last non-empty piece of a path split at "\" and "/", or the whole text when there is none.
std::string file_label(std::string_view path);

// read_file(path: "보고서.docx"): what was passed, at most 72 characters.
std::string tool_args_summary(const ToolCall& call);

}  // namespace corvane
