// Secret redaction over any text: every key prefix left in the result is masked, a text the
// filter leaves alone comes back byte for byte, and the result is never longer than the text
// plus the masks.
#include "base/redact.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string out = redact_secrets(text);
  for (std::size_t at = out.find(api_key_prefix); at != std::string::npos; at = out.find(api_key_prefix, at + 1))
    require(std::string_view(out).substr(at + api_key_prefix.size(), 3) == "***", "no key prefix left unmasked");
  if (out.find("***") == std::string::npos) require(out == text, "a text without secrets comes back unchanged");
  // Each mask replaces at least the secret's first byte, and takes 3 bytes plus a kept head of
  // at most 7 ("sk-ant-") or the "Bearer " and "x-api-key: " parts, which come from the text.
  require(out.size() <= text.size() + 3 * (text.size() + 1), "the result stays within bounds");
  return 0;
}
