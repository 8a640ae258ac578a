#include "tools/contract/summary.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace corvane {

namespace {

constexpr std::size_t kSummaryChars = 72;
constexpr std::size_t kTextChars = 28;
constexpr std::size_t kValueChars = 20;
constexpr std::size_t kHiddenTextOver = 24;

std::string summary_entry(const std::string& key, const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (key == "text" && utf8::char_count(s) > kHiddenTextOver) return fmt::format("<{} chars>", utf8::char_count(s));
    std::string shown = (key == "path" || key == "to") ? file_label(s) : s;
    return fmt::format("\"{}\"", utf8::shorten_line(shown, kTextChars));
  }
  if (value.is_array()) return fmt::format("[{} items]", value.size());
  return utf8::shorten_line(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kValueChars);
}

}  // namespace

std::string file_label(std::string_view path) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) last = path.substr(start, end - start);
    start = end + 1;
  }
  return std::string(last.empty() ? path : last);
}

std::string tool_args_summary(const ToolCall& call) {
  std::string joined;
  if (call.input.is_object()) {
    for (const auto& [key, value] : call.input.items()) {
      if (!joined.empty()) joined += ", ";
      joined += key + ": " + summary_entry(key, value);
    }
  }
  return utf8::shorten_line(call.name + "(" + joined + ")", kSummaryChars);
}

}  // namespace corvane
