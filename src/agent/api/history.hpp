#pragma once
// The messages the API conversation keeps, and how old pictures and PDFs are thinned out of it.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "agent/api/reply.hpp"
#include "tools/contract/tool_call.hpp"

namespace corvane::api {

// {"content": [attachments..., the screen picture, the question text], "role": "user"}.
nlohmann::json question_message(const std::vector<nlohmann::json>& blocks, const std::optional<std::string>& screenshot,
                                 const std::string& question);

// {"content": [text blocks..., tool_use blocks...], "role": "assistant"}, or nothing when the
// reply has neither: the API refuses an assistant message without content, and a text block of
// white space only, so such blocks are left out rather than failing the next request.
std::optional<nlohmann::json> assistant_message(const std::vector<ResponseBlock>& blocks,
                                                const std::vector<ToolCall>& calls);

// One tool_result block of a tool-results message.
nlohmann::json tool_result_block(const std::string& call_id, const ToolOutcome& outcome);

// Keeps the two newest pictures (anywhere, tool results included) and the newest PDF at the top
// level; older ones become short text stand-ins.
void prune_history(nlohmann::json& history);

}  // namespace corvane::api
