#include "base/redact.hpp"

namespace corvane {
namespace {

bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (;;) {
    size_t hit = text.find(api_key_prefix, at);
    if (hit == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, hit - at)).append(api_key_prefix).append("***");
    at = hit + api_key_prefix.size();
    while (at < text.size() && is_key_char(text[at])) ++at;
  }
}

}  // namespace corvane
