#pragma once
#include <string>
#include <string_view>

#include "agent/types.hpp"

namespace corvane {

// The last non-empty piece of a path split at "\" and "/", or the whole text when there is none.
std::string file_label(std::string_view path);

// "보고서.docx 읽는 중" / "Reading 보고서.docx": the island's step label, in the language of
// ui_english at the moment of the call.
std::string tool_progress_label(const ToolCall& call);

// read_file(path: "보고서.docx"): what was passed, at most 72 characters.
std::string tool_args_summary(const ToolCall& call);

}  // namespace corvane
