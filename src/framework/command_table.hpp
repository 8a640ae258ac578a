#pragma once
#include <asio/awaitable.hpp>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace corvane::framework {

class app_handle;

// A command's answer: the JSON reply, or the error text the page's promise is rejected with.
using reply = std::expected<nlohmann::json, std::string>;

enum class arg_type {
  string,       // a JSON string
  boolean,      // true or false
  number,       // any JSON number (read it as double)
  integer,      // a JSON integer within signed 64 bits; fractions are refused
  count,        // a non-negative JSON integer (read it as uint64_t)
  string_list,  // an array of strings
  object,       // a JSON object
  custom,       // anything the argument's own check accepts
};

using arg_check = std::function<std::optional<std::string>(const nlohmann::json&)>;
using arg_decoder = std::function<std::expected<nlohmann::json, std::string>(const nlohmann::json&)>;

// One named argument. An optional argument may be absent or null; the check of a custom
// argument sees every other value and returns the reason it refuses it, or nothing. A custom
// argument with a decoder instead turns the value into the form its body reads, so a value that
// needs decoding is decoded once, where it is checked, and the body never decodes it again.
struct arg_spec {
  std::string name;
  arg_type type = arg_type::string;
  bool optional = false;
  arg_check check;
  arg_decoder decode;
};

inline arg_spec string_arg(std::string name) { return {std::move(name), arg_type::string}; }
inline arg_spec bool_arg(std::string name) { return {std::move(name), arg_type::boolean}; }
inline arg_spec number_arg(std::string name) { return {std::move(name), arg_type::number}; }
inline arg_spec integer_arg(std::string name) { return {std::move(name), arg_type::integer}; }
inline arg_spec count_arg(std::string name) { return {std::move(name), arg_type::count}; }
inline arg_spec string_list_arg(std::string name) { return {std::move(name), arg_type::string_list}; }
inline arg_spec object_arg(std::string name) { return {std::move(name), arg_type::object}; }
// fn either checks (returns the reason it refuses, or nothing) or decodes (returns the decoded
// value, or the reason it refuses).
template <class Fn>
arg_spec custom_arg(std::string name, Fn fn) {
  arg_spec spec{std::move(name), arg_type::custom};
  using result = std::remove_cvref_t<std::invoke_result_t<Fn&, const nlohmann::json&>>;
  if constexpr (std::is_same_v<result, std::expected<nlohmann::json, std::string>>)
    spec.decode = std::move(fn);
  else
    spec.check = std::move(fn);
  return spec;
}
inline arg_spec optional(arg_spec spec) {
  spec.optional = true;
  return spec;
}

// Synchronous bodies run on the UI thread and must not block it.
using sync_body = std::function<reply(const nlohmann::json& args, const app_handle& app)>;
// Asynchronous bodies run as coroutines on the runtime; the reply goes back on the UI thread.
// Blocking work inside belongs on app.blocking_pool().
using async_body = std::function<asio::awaitable<reply>(nlohmann::json args, app_handle app)>;

// The keys that lead to the first member given twice in one object of a JSON text, the
// repeated name last: {"args":{"rect":{"x":1,"x":2}}} gives args, rect, x. nlohmann's parser
// keeps the last of two equal members without a word, so this is a pass of its own over the
// text. Nothing when every object's members are unique, or when the text is no JSON.
std::optional<std::vector<std::string>> first_repeated_member(std::string_view text);

// Where a command's body runs: a sync_body on the UI thread, an async_body on the runtime.
enum class run_on { ui, runtime };

// One page command as the area that owns it lists it. The body's kind says where it runs, so a
// row cannot name one thread and carry a body for the other.
struct command_row {
  std::string name;
  std::vector<arg_spec> args;
  std::variant<sync_body, async_body> body;
};

// A command whose body is not written yet: every call fails with reason(name). The reason is
// worked out at each call, so its text can follow the page's language of that moment.
command_row placeholder_row(std::string name, std::vector<arg_spec> args, run_on where,
                            std::string (*reason)(std::string_view command));

// The page's commands by name. Arguments are checked against their arg_spec before a body runs:
// the page gets "invalid args `key` for command `name`: reason" and the body never sees a
// missing or mistyped argument. Filled once before the app runs; read-only afterwards.
class command_table {
 public:
  struct entry {
    std::vector<arg_spec> args;
    sync_body sync;    // set for UI-thread commands
    async_body async;  // set for runtime commands
  };

  // Each area adds its own rows at start-up. A name that is already in the table means two
  // areas claim one command, a broken invariant: std::logic_error, before the app runs.
  void add(command_row row);
  void add(std::vector<command_row> rows);
  void add_sync(std::string name, std::vector<arg_spec> args, sync_body body);
  void add_async(std::string name, std::vector<arg_spec> args, async_body body);

  const entry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

  // A command as the page sees it: no body, only its arguments and where it runs.
  struct listing {
    std::string_view name;
    std::span<const arg_spec> args;
    run_on where;
  };
  // Every command, by name. The views stay valid while the table is neither changed nor moved.
  std::vector<listing> list() const;

  // Nothing when args (an object; null counts as {}) fits the command's spec, else the error
  // text for the page. decode_args also leaves every decoded argument in args in its decoded
  // form, ready for the body; on a refusal args is left as it came.
  static std::optional<std::string> check_args(std::string_view command, const entry& spec,
                                               const nlohmann::json& args);
  static std::optional<std::string> decode_args(std::string_view command, const entry& spec, nlohmann::json& args);
  // The error text for a member given twice inside the arguments, by the keys that lead to it
  // from the argument's own name on (first_repeated_member's path after "args").
  static std::string repeated_member(std::string_view command, std::span<const std::string> path_in_args);
  static std::string not_found(std::string_view command);

 private:
  std::map<std::string, entry, std::less<>> entries_;
};

}  // namespace corvane::framework
