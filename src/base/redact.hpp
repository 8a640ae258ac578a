#pragma once
#include <string>
#include <string_view>

namespace corvane {

// The vendor's fixed API-key prefix; every key of the vendor starts with it.
inline constexpr std::string_view api_key_prefix = "sk-ant-";

// Replaces each API key (the prefix and the run of [A-Za-z0-9_-] after it) by the prefix and
// "***". Pure; one pass; text without the prefix comes back as an unchanged copy.
std::string redact_secrets(std::string_view text);

}  // namespace corvane
