#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace corvane {

// One tool call as the pipe carries it and execute_tool receives it.
struct ToolCall {
  std::string id;
  std::string name;
  nlohmann::json input;  // the tool's arguments, an object (anything else reads as empty)
};

// One tool result. content is always an array of content blocks in the model API's shapes:
// {"type":"text","text":...} and {"type":"image","source":{"type":"base64","media_type":...,"data":...}}.
struct ToolOutcome {
  bool ok = false;
  nlohmann::json content = nlohmann::json::array();
};

inline ToolOutcome text_outcome(bool ok, std::string text) {
  return {ok, nlohmann::json::array({{{"text", std::move(text)}, {"type", "text"}}})};
}

inline ToolOutcome image_outcome(std::string media_type, std::string base64_data) {
  nlohmann::json source = {{"data", std::move(base64_data)}, {"media_type", std::move(media_type)}, {"type", "base64"}};
  return {true, nlohmann::json::array({{{"source", std::move(source)}, {"type", "image"}}})};
}

}  // namespace corvane
