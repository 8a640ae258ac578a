#include "agent/api/request.hpp"

#include "tools/catalogue.hpp"

namespace corvane::api {

using nlohmann::json;

std::string request_body(std::string_view model, std::string_view system_prompt, std::string_view context,
                         const json& history) {
  const json cache = {{"type", "ephemeral"}};
  json tools = tool_catalogue();
  if (!tools.empty()) tools.back()["cache_control"] = cache;
  // json keeps object members sorted by name, which is the order the body is written in.
  json body = {
      {"max_tokens", max_tokens},
      {"messages", history},
      {"model", model},
      {"stream", true},
      {"system", json::array({{{"cache_control", cache}, {"text", system_prompt}, {"type", "text"}},
                              {{"text", context}, {"type", "text"}}})},
      {"tools", std::move(tools)},
  };
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace corvane::api
