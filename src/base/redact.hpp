#pragma once
#include <string>
#include <string_view>

namespace corvane {

// The vendor's fixed API-key prefix; every key of the vendor starts with it.
inline constexpr std::string_view api_key_prefix = "sk-ant-";

// Masks the secrets a log line, an error text or a copied text may carry:
// - each API key (the prefix and the run of [A-Za-z0-9_-] after it) becomes the prefix and "***",
//   also when its dashes are JSON-escaped or URL-encoded, and when line breaks (real or escaped)
//   cut the prefix or the rest;
// - the token after "Bearer " and a JSON web token ("eyJ…" in three dotted parts) become "***";
// - the value of an x-api-key header, member or parameter becomes "***".
// Pure; one pass over the text into one buffer; text without a secret comes back unchanged.
std::string redact_secrets(std::string_view text);

}  // namespace corvane
