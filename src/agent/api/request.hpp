#pragma once
// What one exchange sends to the messages API.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvane::api {

// The vendor's API host; the path and headers below are the API's.
inline constexpr std::string_view api_host = "https://api.anthropic.com";
inline constexpr std::string_view messages_path = "/v1/messages";
inline constexpr std::string_view api_version = "2023-06-01";

inline constexpr std::string_view quick_model = "claude-haiku-5-5";
inline constexpr std::string_view deep_model = "claude-sonnet-5-5";
inline constexpr int max_tokens = 2048;

// The request body: members in byte order (max_tokens, messages, model, stream, system, tools);
// the base prompt and the last tool definition are marked for the API's prompt cache, the
// context block (which changes every minute) is not.
std::string request_body(std::string_view model, std::string_view system_prompt, std::string_view context,
                         const nlohmann::json& history);

}  // namespace corvane::api
