/*
 * Turns the JSON text of one streamed event into event_fields without building a document.
 * event_reader::read drives a field_reader through plain_json first and, if that gives up, through
 * nlohmann's SAX parser from a fresh start. The handler keeps a stack of the objects it is inside;
 * a key is looked up in a table together with the innermost object, and the slot found there
 * decides where the value that follows is stored. Other values are passed over, with only their
 * nesting counted.
 */
#include "agent/api/event.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "agent/api/plain_json.hpp"

namespace corvane::api {
namespace {

using nlohmann::json;

// Where a value goes: the objects the reader walks into, and the members it keeps.
enum class slot : std::uint8_t {
  // is_object_slot tests the range from top to error, so a slot for an object to walk into must
  // stay inside it and a slot for a kept value outside. root comes before the range: it marks that
  // the outermost value is still awaited.
  none, root, top, delta, block, message, message_usage, usage, error,
  type, delta_type, delta_text, delta_partial_json, delta_stop_reason, block_type, block_id, block_name,
  start_input, start_cache_read, start_cache_creation, start_output, output_tokens, error_message, error_type,
};

struct member_row {
  slot in;
  std::string_view name;
  slot is;
};

// Matched on the enclosing object as well as the name: output_tokens goes to start_output under
// message.usage, but to output_tokens under the top-level usage. The deepest path (top, message,
// message_usage) takes three of the four places in open_, so rows that nest deeper than four need
// a larger array.
constexpr member_row members[] = {
    {slot::top, "type", slot::type},
    {slot::top, "delta", slot::delta},
    {slot::top, "content_block", slot::block},
    {slot::top, "message", slot::message},
    {slot::top, "usage", slot::usage},
    {slot::top, "error", slot::error},
    {slot::delta, "type", slot::delta_type},
    {slot::delta, "text", slot::delta_text},
    {slot::delta, "partial_json", slot::delta_partial_json},
    {slot::delta, "stop_reason", slot::delta_stop_reason},
    {slot::block, "type", slot::block_type},
    {slot::block, "id", slot::block_id},
    {slot::block, "name", slot::block_name},
    {slot::message, "usage", slot::message_usage},
    {slot::message_usage, "input_tokens", slot::start_input},
    {slot::message_usage, "cache_read_input_tokens", slot::start_cache_read},
    {slot::message_usage, "cache_creation_input_tokens", slot::start_cache_creation},
    {slot::message_usage, "output_tokens", slot::start_output},
    {slot::usage, "output_tokens", slot::output_tokens},
    {slot::error, "message", slot::error_message},
    {slot::error, "type", slot::error_type},
};

bool is_object_slot(slot s) { return s >= slot::top && s <= slot::error; }

// A SAX handler (for nlohmann's parser and for plain_json) that fills event_fields. Values
// under members it does not keep, and everything inside arrays, are passed over unbuilt.
class field_reader {
 public:
  explicit field_reader(event_fields& out) : out_(out) {}

  bool null() { return other(); }
  bool boolean(bool) { return other(); }
  // A negative count reads as absent; zero and above take the unsigned path.
  bool number_integer(json::number_integer_t n) {
    return n >= 0 ? number_unsigned(json::number_unsigned_t(n)) : other();
  }
  bool number_unsigned(json::number_unsigned_t n) {
    if (skipping_ == 0) {
      clear(next_);
      if (auto* field = count_field(next_)) *field = n;
    }
    return true;
  }
  // Absent even for a whole value such as 12.0. nlohmann's parser also reports integers too large
  // for 64 bits here.
  bool number_float(json::number_float_t, const std::string&) { return other(); }
  bool string(std::string& value) {
    if (skipping_ == 0) {
      // Runs even when the slot holds no text: a string given for delta must still wipe what an
      // earlier delta object left.
      clear(next_);
      if (auto* field = text_field(next_)) field->emplace(value);
    }
    return true;
  }
  bool binary(json::binary_t&) { return other(); }
  bool start_object(std::size_t) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    clear(next_);
    if (next_ == slot::root) {
      open_[depth_++] = slot::top;
    } else if (is_object_slot(next_)) {
      open_[depth_++] = next_;
    } else {
      // An object under an unknown name, or where a text or count belongs. With
      // {"delta":{"x":{"y":[1]}}}, skipping_ is 1 inside x, 2 inside the array and 0 again after x
      // closes; only then does a closing brace lower depth_.
      ++skipping_;
    }
    return true;
  }
  bool key(std::string& name) {
    if (skipping_ > 0) return true;
    // Without this reset, the value of an unknown member would land in the slot of the member
    // before it.
    next_ = slot::none;
    for (const auto& row : members)
      if (row.in == open_[depth_ - 1] && row.name == name) next_ = row.is;
    return true;
  }
  bool end_object() {
    if (skipping_ > 0)
      --skipping_;
    else
      --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (skipping_ == 0) clear(next_);
    ++skipping_;
    return true;
  }
  bool end_array() {
    --skipping_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // A value of a type the member is not read as: the member reads as absent.
  bool other() {
    if (skipping_ == 0) clear(next_);
    return true;
  }

  std::optional<std::string>* text_field(slot s) {
    switch (s) {
      case slot::type: return &out_.type;
      case slot::delta_type: return &out_.delta_type;
      case slot::delta_text: return &out_.delta_text;
      case slot::delta_partial_json: return &out_.delta_partial_json;
      case slot::delta_stop_reason: return &out_.delta_stop_reason;
      case slot::block_type: return &out_.block_type;
      case slot::block_id: return &out_.block_id;
      case slot::block_name: return &out_.block_name;
      case slot::error_message: return &out_.error_message;
      case slot::error_type: return &out_.error_type;
      default: return nullptr;
    }
  }

  std::optional<std::uint64_t>* count_field(slot s) {
    switch (s) {
      case slot::start_input: return &out_.start_input;
      case slot::start_cache_read: return &out_.start_cache_read;
      case slot::start_cache_creation: return &out_.start_cache_creation;
      case slot::start_output: return &out_.start_output;
      case slot::output_tokens: return &out_.output_tokens;
      default: return nullptr;
    }
  }

  // A member given again replaces what it held before, with everything under it.
  void clear(slot s) {
    if (auto* field = text_field(s)) field->reset();
    if (auto* field = count_field(s)) field->reset();
    // Recurses down the table: clearing message clears message_usage and then its four counts. It
    // ends because no row leads back to an enclosing object.
    if (is_object_slot(s))
      for (const auto& row : members)
        if (row.in == s) clear(row.is);
  }

  event_fields& out_;
  slot next_ = slot::root;
  std::array<slot, 4> open_{};  // the objects read into, deepest last
  std::size_t depth_ = 0;
  std::size_t skipping_ = 0;  // how deep inside a value that is passed over
};

}  // namespace

const event_fields& event_reader::read(std::string_view data) {
  fields_ = {};
  {
    field_reader fast(fields_);
    // A refusal can come after some fields were filled, so the second pass starts with empty
    // fields and a new handler, back at the root.
    if (plain_json::read(data, fast, scratch_)) return fields_;
  }
  fields_ = {};
  field_reader full(fields_);
  // Fields gathered before a syntax error are dropped, so a broken event never reads as half an
  // event.
  if (!json::sax_parse(data.begin(), data.end(), &full)) fields_ = {};
  return fields_;
}

}  // namespace corvane::api
