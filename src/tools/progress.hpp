#pragma once
#include <string>
#include <string_view>

#include "tools/contract/tool_call.hpp"

namespace corvane {

// "보고서.docx 읽는 중" / "Reading 보고서.docx": the island's step label, in the language of
// ui_english at the moment of the call.
std::string tool_progress_label(const ToolCall& call);

}  // namespace corvane
