#pragma once
// One event of the messages API's streamed reply: the members the reply reader uses, read
// straight from the event's JSON text without building the document, as fast as the stream
// comes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::api {

// A member is absent when the event lacks it, when it has another JSON type, or when what holds
// it is no object. A repeated member counts with its last value, as in the whole document.
struct event_fields {
  std::optional<std::string> type;
  std::optional<std::string> delta_type, delta_text, delta_partial_json, delta_stop_reason;  // delta.*
  std::optional<std::string> block_type, block_id, block_name;                               // content_block.*
  // message.usage.*: counts are non-negative JSON integers
  std::optional<std::uint64_t> start_input, start_cache_read, start_cache_creation, start_output;
  std::optional<std::uint64_t> output_tokens;  // usage.output_tokens
  std::optional<std::string> error_message;    // error.message
  std::optional<std::string> error_type;       // error.type
  bool operator==(const event_fields&) const = default;
};

class event_reader {
 public:
  // The fields of one event's data; text that is not one JSON value, or whose value is no
  // object, has none. Valid until the next read.
  const event_fields& read(std::string_view data);

 private:
  event_fields fields_;
  std::string scratch_;
};

}  // namespace corvane::api
