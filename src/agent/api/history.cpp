/*
 * Builds the JSON messages of a conversation and shortens its history. The builders give a user
 * message, an assistant message and a tool result block; prune_history edits an array of messages
 * in place, walking from newest to oldest so that the latest two images and the latest document
 * stay and older ones become short text notes.
 */
#include "agent/api/history.hpp"

#include "base/utf8.hpp"

namespace corvane::api {

using nlohmann::json;

json question_message(const std::vector<json>& blocks, const std::optional<std::string>& screenshot,
                      const std::string& question) {
  json content = json::array();
  for (const json& block : blocks) content.push_back(block);
  if (screenshot)
    content.push_back({{"source", {{"data", *screenshot}, {"media_type", "image/jpeg"}, {"type", "base64"}}},
                       {"type", "image"}});
  content.push_back({{"text", question}, {"type", "text"}});
  return {{"content", std::move(content)}, {"role", "user"}};
}

// Texts come first and the calls after them; with no call and only blank text there is no message
// at all.
std::optional<json> assistant_message(const std::vector<ResponseBlock>& blocks, const std::vector<ToolCall>& calls) {
  json content = json::array();
  for (const ResponseBlock& block : blocks)
    if (block.kind == ResponseBlock::Kind::Text && !utf8::is_blank(block.text))
      content.push_back({{"text", block.text}, {"type", "text"}});
  for (const ToolCall& call : calls)
    content.push_back({{"id", call.id}, {"input", call.input}, {"name", call.name}, {"type", "tool_use"}});
  if (content.empty()) return std::nullopt;
  return json{{"content", std::move(content)}, {"role", "assistant"}};
}

json tool_result_block(const std::string& call_id, const ToolOutcome& outcome) {
  return {{"content", outcome.content}, {"is_error", !outcome.ok}, {"tool_use_id", call_id}, {"type", "tool_result"}};
}

namespace {

bool has_type(const json& block, std::string_view type) {
  if (!block.is_object()) return false;
  auto it = block.find("type");
  return it != block.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

// Null when the content is a plain string or missing; callers then leave the holder as it is.
json* content_list(json& holder) {
  if (!holder.is_object()) return nullptr;
  auto it = holder.find("content");
  return it != holder.end() && it->is_array() ? &*it : nullptr;
}

// seen carries on across messages and into tool results, so the limit covers the whole history.
// With images A, B and C, oldest first, C counts 1, B counts 2, and A reaches 3 and is replaced.
void thin_images(json& blocks, int& seen) {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (has_type(*it, "tool_result"))
      if (json* inner = content_list(*it)) thin_images(*inner, seen);
    if (has_type(*it, "image") && ++seen > 2) *it = {{"text", "[이전 화면]"}, {"type", "text"}};
  }
}

}  // namespace

void prune_history(json& history) {
  if (!history.is_array()) return;
  int images = 0;
  for (auto message = history.rbegin(); message != history.rend(); ++message)
    if (json* blocks = content_list(*message)) thin_images(*blocks, images);
  int documents = 0;
  for (auto message = history.rbegin(); message != history.rend(); ++message) {
    json* blocks = content_list(*message);
    if (!blocks) continue;
    for (auto it = blocks->rbegin(); it != blocks->rend(); ++it) {
      // The type test comes first, so only documents raise the count. Unlike images, documents
      // inside tool results are not looked for.
      if (!has_type(*it, "document") || ++documents == 1) continue;
      auto title = it->find("title");
      // Copied before the block is overwritten, since title points into it.
      std::string name = title != it->end() && title->is_string() ? title->get<std::string>() : "PDF";
      *it = {{"text", "[앞서 붙인 PDF: " + name + "]"}, {"type", "text"}};
    }
  }
}

}  // namespace corvane::api
