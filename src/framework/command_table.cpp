/*
 * Keeps the page's commands in a map by name and turns bad arguments into error text. A row's body
 * lands in one of an entry's two slots, and which slot is filled later tells where the command
 * runs. check_args and decode_args share take_args, which stops at the first argument that does
 * not fit; only decode_args writes results back. Repeated members need a separate pass over the
 * raw text, because a parsed json value no longer shows them.
 */
#include "framework/command_table.hpp"

#include <fmt/format.h>

#include <limits>
#include <set>
#include <stdexcept>

#include "framework/app_handle.hpp"

namespace corvane::framework {
namespace {

using nlohmann::json;

// The phrases are worded to follow "invalid type:". The parser stores 5 as unsigned and -5 as
// signed, so both kinds read as an integer.
std::string_view kind_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number with a fraction";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "an unknown value";
  }
}

std::string expected_but(std::string_view expected, const json& value) {
  return fmt::format("invalid type: {}, expected {}", kind_name(value), expected);
}

// The reason value does not fit the type, or nothing.
std::optional<std::string> check_type(const arg_spec& spec, const json& value) {
  switch (spec.type) {
    case arg_type::string:
      if (!value.is_string()) return expected_but("a string", value);
      return std::nullopt;
    case arg_type::boolean:
      if (!value.is_boolean()) return expected_but("a boolean", value);
      return std::nullopt;
    case arg_type::number:
      if (!value.is_number()) return expected_but("a number", value);
      return std::nullopt;
    case arg_type::integer:
      // Comes before the integer test because is_number_integer() is also true for unsigned
      // values: 9223372036854775808 would pass it and then wrap when read as a signed 64-bit
      // integer.
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fmt::format("integer {} is out of range for a signed 64-bit integer", value.dump());
      if (!value.is_number_integer()) return expected_but("an integer", value);
      return std::nullopt;
    case arg_type::count:
      // A signed value is accepted when it is not negative, since json built from a C++ int holds
      // 5 as signed. 2.0 is refused, being stored as a float.
      if (!value.is_number_integer() || (value.is_number_integer() && !value.is_number_unsigned() &&
                                         value.get<std::int64_t>() < 0))
        return expected_but("a non-negative integer", value);
      return std::nullopt;
    case arg_type::string_list:
      if (!value.is_array()) return expected_but("an array of strings", value);
      // An empty array passes. ["a", 3] gives "item 1: invalid type: an integer, expected a
      // string", counting from 0.
      for (std::size_t i = 0; i < value.size(); ++i)
        if (!value[i].is_string()) return fmt::format("item {}: {}", i, expected_but("a string", value[i]));
      return std::nullopt;
    case arg_type::object:
      if (!value.is_object()) return expected_but("an object", value);
      return std::nullopt;
    case arg_type::custom:
      // A custom argument with neither check nor decoder accepts whatever it is given.
      return spec.check ? spec.check(value) : std::nullopt;
  }
  return std::nullopt;
}

using decoded_values = std::vector<std::pair<const std::string*, json>>;

// Checks every argument; a decoder's results go to decoded when it is given, else they are
// dropped.
std::optional<std::string> take_args(std::string_view command, const command_table::entry& spec, const json& args,
                                     decoded_values* decoded) {
  static const json no_args = json::object();
  const json& object = args.is_null() ? no_args : args;
  if (!object.is_object())
    return fmt::format("invalid args for command `{}`: {}", command, expected_but("an object", object));
  // Goes by the spec, not by what was sent, so keys the spec does not name are ignored and the
  // first refusal in spec order is the one reported.
  for (const auto& arg : spec.args) {
    auto found = object.find(arg.name);
    if (found == object.end()) {
      if (arg.optional) continue;
      return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", arg.name,
                         command, command, arg.name);
    }
    // Null for a required argument goes on to the checks below; a string argument then reports
    // "invalid type: null, expected a string".
    if (found->is_null() && arg.optional) continue;
    // When both are set, the decoder is used and the check is never called.
    if (arg.type == arg_type::custom && arg.decode) {
      auto value = arg.decode(*found);
      if (!value) return fmt::format("invalid args `{}` for command `{}`: {}", arg.name, command, value.error());
      // The pointer refers to the name inside spec.args, so the decoded list must not outlive the
      // spec.
      if (decoded) decoded->emplace_back(&arg.name, std::move(*value));
      continue;
    }
    if (auto reason = check_type(arg, *found))
      return fmt::format("invalid args `{}` for command `{}`: {}", arg.name, command, *reason);
  }
  return std::nullopt;
}

// Follows the parser's events with one frame per open object or array; stops at the first key
// that its object has seen before.
class repeat_finder final : public json::json_sax_t {
 public:
  std::optional<std::vector<std::string>> found;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    frames_.push_back({true, {}, {}});
    return true;
  }
  // The last frame is left out of the path loop because its current is the latest new key, not the
  // repeated one. Array frames add no step: {"a":[{"b":1,"b":2}]} gives a, b. Returning false ends
  // the parse there.
  bool key(string_t& name) override {
    auto& top = frames_.back();
    if (top.keys.insert(name).second) {
      top.current = name;
      return true;
    }
    std::vector<std::string> path;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i)
      if (frames_[i].object) path.push_back(frames_[i].current);
    path.push_back(name);
    found = std::move(path);
    return false;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  // Arrays get a frame too, so that each end event pops the frame its own start pushed.
  bool start_array(std::size_t) override {
    frames_.push_back({false, {}, {}});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct frame {
    bool object;
    std::set<std::string, std::less<>> keys;
    std::string current;  // the member whose value is being read
  };
  std::vector<frame> frames_;
};

}  // namespace

// The parse result is not consulted, as it is false for a repeat and for a syntax error alike;
// only found tells them apart. With strict off, text after the first complete value is not looked
// at.
std::optional<std::vector<std::string>> first_repeated_member(std::string_view text) {
  repeat_finder finder;
  json::sax_parse(text, &finder, json::input_format_t::json, false);
  return finder.found;
}

command_row placeholder_row(std::string name, std::vector<arg_spec> args, run_on where,
                            std::string (*reason)(std::string_view command)) {
  if (where == run_on::ui)
    return {name, std::move(args), sync_body([name, reason](const json&, const app_handle&) -> reply {
              return std::unexpected(reason(name));
            })};
  // The captures live in the function object, not in the coroutine's frame, so the stored
  // async_body must stay alive until the coroutine has finished.
  return {name, std::move(args), async_body([name, reason](json, app_handle) -> asio::awaitable<reply> {
            co_return std::unexpected(reason(name));
          })};
}

void command_table::add(command_row row) {
  entry added{std::move(row.args), {}, {}};
  if (auto* sync = std::get_if<sync_body>(&row.body)) added.sync = std::move(*sync);
  else added.async = std::move(std::get<async_body>(row.body));
  // An empty std::function fits the variant as well, and would leave an entry with neither slot
  // set.
  if (!added.sync && !added.async)
    throw std::logic_error(fmt::format("command `{}` has no body", row.name));
  // try_emplace leaves the existing entry untouched when the name is taken.
  if (!entries_.try_emplace(row.name, std::move(added)).second)
    throw std::logic_error(fmt::format("command `{}` is registered twice", row.name));
}

// Rows ahead of one that throws stay in the table.
void command_table::add(std::vector<command_row> rows) {
  for (auto& row : rows) add(std::move(row));
}

void command_table::add_sync(std::string name, std::vector<arg_spec> args, sync_body body) {
  add(command_row{std::move(name), std::move(args), std::move(body)});
}

void command_table::add_async(std::string name, std::vector<arg_spec> args, async_body body) {
  add(command_row{std::move(name), std::move(args), std::move(body)});
}

std::vector<command_table::listing> command_table::list() const {
  std::vector<listing> out;
  out.reserve(entries_.size());
  // The name and args are views into the map's nodes. Testing sync alone is enough, since add()
  // fills exactly one slot.
  for (const auto& [name, e] : entries_) out.push_back({name, e.args, e.sync ? run_on::ui : run_on::runtime});
  return out;
}

// The transparent comparator finds a string_view without building a string. The pointer survives
// later adds, because map nodes do not move.
const command_table::entry* command_table::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

// Decoders run here too, for their refusals; their values are dropped.
std::optional<std::string> command_table::check_args(std::string_view command, const entry& spec,
                                                     const json& args) {
  return take_args(command, spec, args, nullptr);
}

std::optional<std::string> command_table::decode_args(std::string_view command, const entry& spec, json& args) {
  decoded_values decoded;
  if (auto refused = take_args(command, spec, args, &decoded)) return refused;
  // Written only after every argument has passed, so a refusal of the second leaves the first
  // undecoded. Null args yield no decoded values, so they stay null.
  for (auto& [name, value] : decoded) args[*name] = std::move(value);
  return std::nullopt;
}

// The path rect, x names rect as the argument and x as the field; a path of one key names it as
// both.
std::string command_table::repeated_member(std::string_view command, std::span<const std::string> path_in_args) {
  if (path_in_args.empty()) return fmt::format("invalid args for command `{}`: duplicate field", command);
  return fmt::format("invalid args `{}` for command `{}`: duplicate field `{}`", path_in_args.front(), command,
                     path_in_args.back());
}

std::string command_table::not_found(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

}  // namespace corvane::framework
