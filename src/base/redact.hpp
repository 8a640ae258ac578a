#pragma once
#include <string>
#include <string_view>

namespace corvane {

// The vendor's fixed API-key prefix; every key of the vendor starts with it.
inline constexpr std::string_view api_key_prefix = "sk-ant-";

// Masks the secrets a log line, an error text or a copied text may carry:
// - each API key (the prefix and the run of [A-Za-z0-9_-] after it) becomes the prefix and "***",
//   also when its dashes are JSON-escaped or URL-encoded, and when line breaks (real or escaped,
//   a lone carriage return too, with any indentation after them) cut the prefix; after a break
//   the key goes on only with a run that plainly is the rest of a key (long, mixing letters with
//   digits or both cases), so a word on the next line and the break itself stay;
// - another vendor's key, "sk-" at the start of a word and at least 20 key characters ("sk-proj-…"),
//   becomes "sk-***", line breaks alike;
// - the token after "Bearer " and a JSON web token ("eyJ…" in three dotted parts, the first one
//   at least as long as the shortest header) become "***";
// - the value of an x-api-key header, member or parameter, and of a name ending in "_token"
//   (ANTHROPIC_AUTH_TOKEN=…, "access_token": …), becomes "***" when it looks like a secret as
//   that rest of a key does: never a comparison, a number, null, an empty value, a comment or a
//   reference to a variable.
// Pure; one pass over the text into one buffer; text without a secret comes back unchanged.
std::string redact_secrets(std::string_view text);

}  // namespace corvane
