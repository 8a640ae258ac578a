/*
 * Parses one event's text into a JSON tree and copies chosen nested members into
 * api::event_fields; a member that is missing or of the wrong type leaves its field empty instead
 * of failing. Apart from that, sax_record turns a parser's callbacks into a list of strings. The
 * two parts share no state.
 */
#pragma once
// The streamed reply's events read the plain way, as a whole nlohmann document each: the
// reference the reply reader's own event reading must agree with, in the tests and the fuzz
// target.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "agent/api/event.hpp"

namespace corvane::testing {

inline api::event_fields dom_event_fields(std::string_view data) {
  using nlohmann::json;
  // With exceptions switched off, malformed text gives a discarded value, which the check further
  // down turns into a result with nothing filled in.
  const json event = json::parse(data, nullptr, false);
  // Accepts a null object, so lookups chain: when message is absent, the search for usage inside
  // it also yields null. The pointers lead into event and last only as long as it does.
  auto member = [](const json* object, const char* name) -> const json* {
    if (!object || !object->is_object()) return nullptr;
    auto it = object->find(name);
    return it == object->end() ? nullptr : &*it;
  };
  auto text = [&](const json* object, const char* name) -> std::optional<std::string> {
    const json* value = member(object, name);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  };
  auto count = [&](const json* object, const char* name) -> std::optional<std::uint64_t> {
    const json* value = member(object, name);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // The parser stores -0 as a signed zero, which passes here and counts as 0; -3 and 1.0 give no
    // count.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
    return std::nullopt;
  };
  api::event_fields out;
  if (event.is_discarded()) return out;
  const json* top = &event;
  const json* delta = member(top, "delta");
  const json* block = member(top, "content_block");
  const json* usage = member(member(top, "message"), "usage");
  out.type = text(top, "type");
  out.delta_type = text(delta, "type");
  out.delta_text = text(delta, "text");
  out.delta_partial_json = text(delta, "partial_json");
  out.delta_stop_reason = text(delta, "stop_reason");
  out.block_type = text(block, "type");
  out.block_id = text(block, "id");
  out.block_name = text(block, "name");
  out.start_input = count(usage, "input_tokens");
  out.start_cache_read = count(usage, "cache_read_input_tokens");
  out.start_cache_creation = count(usage, "cache_creation_input_tokens");
  out.start_output = count(usage, "output_tokens");
  out.output_tokens = count(member(top, "usage"), "output_tokens");
  out.error_message = text(member(top, "error"), "message");
  out.error_type = text(member(top, "error"), "type");
  return out;
}

// Every call a SAX handler is given, written down, so two readers of the same text can be
// compared call by call.
struct sax_record {
  std::vector<std::string> calls;
  // Returning true tells the parser to go on.
  bool add(std::string call) {
    calls.push_back(std::move(call));
    return true;
  }
  bool null() { return add("null"); }
  bool boolean(bool b) { return add(b ? "true" : "false"); }
  bool number_integer(std::int64_t n) { return add("int " + std::to_string(n)); }
  bool number_unsigned(std::uint64_t n) { return add("unsigned " + std::to_string(n)); }
  // The number's own spelling is kept rather than the double, so 1.0 and 1.00 count as different.
  bool number_float(double, const std::string& text) { return add("float " + text); }
  bool string(std::string& s) { return add("string " + s); }
  bool binary(nlohmann::json::binary_t&) { return add("binary"); }
  // Size hints are left out, so readers that pass different ones still match.
  bool start_object(std::size_t) { return add("{"); }
  bool key(std::string& k) { return add("key " + k); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  // Returning false ends the parse; calls keeps what came before the error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace corvane::testing
