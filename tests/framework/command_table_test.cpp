/*
 * Pins down the command table in three stages: arguments are checked or decoded against a spec, a
 * JSON text is searched for a member given twice, and commands are registered, looked up and run.
 * Argument checks need no table: they take a command name, a spec and the JSON values, and answer
 * with nothing or with the full error text, compared here word for word. Registration tests build
 * a table of their own and read entries back through find, where either the sync or the async body
 * is set. The placeholder test also depends on one changeable global, the current language, so it
 * sets that before its calls.
 */
#include "framework/command_table.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <ostream>
#include <stdexcept>

#include "framework/app_handle.hpp"

namespace corvane::framework {
namespace {

using nlohmann::json;

// A custom check answers nothing to accept. Any text it returns becomes the tail of the refusal,
// after "invalid args `rect` for command `cmd`: ". Only the array and its length are looked at, so
// [1,2,3] is refused for its length, while the types of four items would go unnoticed.
std::optional<std::string> four_numbers(const json& v) {
  if (v.is_array() && v.size() == 4) return std::nullopt;
  return "expected struct Rect";
}

// Both bodies stay empty, because checking and decoding read only the argument specs.
command_table::entry spec_of(std::vector<arg_spec> args) { return {std::move(args), {}, {}}; }

struct arg_case {
  // Becomes the suffix of the generated test name, so it must be unique within its table and hold
  // only letters, digits and underscores.
  const char* name;
  std::vector<arg_spec> spec;
  json args;
  std::optional<std::string> refusal;  // nothing = accepted
};

class check_args_test : public ::testing::TestWithParam<arg_case> {};

TEST_P(check_args_test, refuses_exactly_what_does_not_fit) {
  const auto& c = GetParam();
  auto got = command_table::check_args("cmd", spec_of(c.spec), c.args);
  EXPECT_EQ(got, c.refusal);
}

// The key appears twice: once as the argument at fault and once in the reason.
const std::string missing_id = "invalid args `id` for command `cmd`: command cmd missing required key id";
const json max_i64 = json(std::numeric_limits<std::int64_t>::max());
// The cast comes before the addition because adding 1 to the signed maximum would overflow. The
// result, 9223372036854775808, is held as an unsigned JSON number, one past what an integer
// argument accepts.
const json over_i64 = json(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1);

// Null counts as absent for an optional argument but is a type error for a required one. Numbers
// accept integers, yet integers refuse 1.5, and a count takes 0 but not -1. List items are counted
// from 0, so the 2 in ["/a", 2] is reported as item 1. Empty containers are written as
// json::array() and json::object() because bare braces would give null.
INSTANTIATE_TEST_SUITE_P(
    table, check_args_test,
    ::testing::Values(
        // valid
        arg_case{"no_args_null", {}, nullptr, std::nullopt},
        arg_case{"string", {string_arg("id")}, {{"id", "a"}}, std::nullopt},
        arg_case{"extra_keys_ignored", {string_arg("id")}, {{"id", "a"}, {"z", 1}}, std::nullopt},
        arg_case{"bool", {bool_arg("on")}, {{"on", false}}, std::nullopt},
        arg_case{"number_from_integer", {number_arg("m")}, {{"m", 3}}, std::nullopt},
        arg_case{"number_fraction", {number_arg("m")}, {{"m", -1.5}}, std::nullopt},
        arg_case{"integer_negative", {integer_arg("d")}, {{"d", -7}}, std::nullopt},
        arg_case{"integer_max", {integer_arg("d")}, {{"d", max_i64}}, std::nullopt},
        arg_case{"count_zero", {count_arg("c")}, {{"c", 0}}, std::nullopt},
        arg_case{"strings", {string_list_arg("files")}, {{"files", {"/a", "/b"}}}, std::nullopt},
        arg_case{"strings_empty", {string_list_arg("files")}, {{"files", json::array()}}, std::nullopt},
        arg_case{"optional_absent", {optional(bool_arg("confirmOn"))}, json::object(), std::nullopt},
        arg_case{"optional_null", {optional(number_arg("krwRate"))}, {{"krwRate", nullptr}}, std::nullopt},
        arg_case{"nullable_object", {optional(object_arg("o"))}, {{"o", nullptr}}, std::nullopt},
        arg_case{"custom_ok", {optional(custom_arg("rect", four_numbers))}, {{"rect", {1, 2, 3, 4}}}, std::nullopt},
        arg_case{"custom_null_optional", {optional(custom_arg("rect", four_numbers))}, {{"rect", nullptr}}, std::nullopt},
        // invalid
        arg_case{"missing", {string_arg("id")}, json::object(), missing_id},
        arg_case{"args_not_object", {string_arg("id")}, json::array(),
                 "invalid args for command `cmd`: invalid type: an array, expected an object"},
        arg_case{"string_as_number", {string_arg("id")}, {{"id", 5}},
                 "invalid args `id` for command `cmd`: invalid type: an integer, expected a string"},
        arg_case{"required_null", {string_arg("id")}, {{"id", nullptr}},
                 "invalid args `id` for command `cmd`: invalid type: null, expected a string"},
        arg_case{"bool_as_string", {bool_arg("on")}, {{"on", "true"}},
                 "invalid args `on` for command `cmd`: invalid type: a string, expected a boolean"},
        arg_case{"integer_fraction", {integer_arg("d")}, {{"d", 1.5}},
                 "invalid args `d` for command `cmd`: invalid type: a number with a fraction, expected an integer"},
        arg_case{"integer_too_big", {integer_arg("d")}, {{"d", over_i64}},
                 "invalid args `d` for command `cmd`: integer 9223372036854775808 is out of range for a signed "
                 "64-bit integer"},
        arg_case{"count_negative", {count_arg("c")}, {{"c", -1}},
                 "invalid args `c` for command `cmd`: invalid type: an integer, expected a non-negative integer"},
        arg_case{"strings_mixed", {string_list_arg("files")}, {{"files", {"/a", 2}}},
                 "invalid args `files` for command `cmd`: item 1: invalid type: an integer, expected a string"},
        arg_case{"object_as_array", {optional(object_arg("o"))}, {{"o", json::array()}},
                 "invalid args `o` for command `cmd`: invalid type: an array, expected an object"},
        arg_case{"custom_refused", {optional(custom_arg("rect", four_numbers))}, {{"rect", {1, 2, 3}}},
                 "invalid args `rect` for command `cmd`: expected struct Rect"},
        arg_case{"first_bad_named", {string_arg("id"), bool_arg("ok")}, {{"id", "x"}},
                 "invalid args `ok` for command `cmd`: command cmd missing required key ok"}),
    [](const auto& info) { return std::string(info.param.name); });

struct repeat_case {
  const char* name;
  // Kept as raw text, since a parsed JSON object holds one value per name and the repetition would
  // already be lost.
  const char* text;
  std::optional<std::vector<std::string>> path;  // nothing = every member unique
};
// Without this, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const repeat_case& c, std::ostream* os) { *os << c.name; }

class repeated_member_test : public ::testing::TestWithParam<repeat_case> {};

TEST_P(repeated_member_test, finds_the_first_member_given_twice) {
  EXPECT_EQ(first_repeated_member(GetParam().text), GetParam().path);
}

using path = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    texts, repeated_member_test,
    ::testing::Values(
        // unique
        repeat_case{"message", R"({"kind":"invoke","id":1,"cmd":"set_hit_rect","args":{"rect":{"x":1,"y":2}}})", std::nullopt},
        repeat_case{"same_name_in_sibling_objects", R"({"args":{"a":{"x":1},"b":{"x":2}}})", std::nullopt},
        repeat_case{"same_name_one_level_down", R"({"x":{"x":{"x":1}}})", std::nullopt},
        repeat_case{"objects_in_a_list", R"({"args":{"files":[{"a":1},{"a":2}]}})", std::nullopt},
        repeat_case{"not_json", R"({"args":)", std::nullopt},
        // repeated
        repeat_case{"member_of_an_argument", R"({"args":{"rect":{"x":1,"x":2,"y":3,"w":4,"h":5}}})",
                    path{"args", "rect", "x"}},
        repeat_case{"the_argument_itself", R"({"args":{"rect":[1,2,3,4],"rect":null}})", path{"args", "rect"}},
        repeat_case{"spelled_with_an_escape", R"({"args":{"on":true,"\u006fn":false}})", path{"args", "on"}},
        repeat_case{"inside_a_list", R"({"args":{"files":[{"a":1},{"b":1,"b":2}]}})", path{"args", "files", "b"}},
        repeat_case{"after_a_closed_object", R"({"args":{"a":{"x":1},"b":2,"a":3}})", path{"args", "a"}},
        repeat_case{"first_of_two", R"({"args":{"p":{"y":1,"y":2},"q":{"z":1,"z":2}}})", path{"args", "p", "y"}},
        repeat_case{"envelope", R"({"id":1,"cmd":"x","id":2})", path{"id"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(command_table, a_repeated_member_is_an_argument_error_of_its_argument) {
  // The path starts at the argument here, without the leading args that a search of the whole
  // message yields. Its first step names the argument and its last the duplicate; with a single
  // step, rect serves as both.
  EXPECT_EQ(command_table::repeated_member("set_hit_rect", path{"rect", "x"}),
            "invalid args `rect` for command `set_hit_rect`: duplicate field `x`");
  EXPECT_EQ(command_table::repeated_member("set_hit_rect", path{"rect"}),
            "invalid args `rect` for command `set_hit_rect`: duplicate field `rect`");
}

// A decoding argument leaves its decoded form for the body, so the value is read once.
TEST(command_table, a_decoding_argument_is_decoded_once_and_left_decoded) {
  int decodes = 0;
  // This check returns a value instead of only a verdict, and that value replaces the argument.
  // The counter is captured by reference so that the calls can be counted from outside.
  auto spec = spec_of({optional(custom_arg("rect", [&decodes](const json& v) -> std::expected<json, std::string> {
    ++decodes;
    if (!v.is_object()) return std::unexpected(std::string("expected struct Rect"));
    return json::array({v["x"], v["y"]});
  }))});

  // The members are given as y then x, but the decoder builds [x, y], so the result must be [1,
  // 2]. The undeclared member other has to survive untouched.
  json args = {{"rect", {{"y", 2}, {"x", 1}}}, {"other", true}};
  EXPECT_EQ(command_table::decode_args("cmd", spec, args), std::nullopt);
  EXPECT_EQ(decodes, 1);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(args, (json{{"rect", {1, 2}}, {"other", true}}));

  json refused = {{"rect", "wide"}};
  EXPECT_EQ(command_table::decode_args("cmd", spec, refused), "invalid args `rect` for command `cmd`: expected struct Rect");
  // A refusal leaves the original value in place.
  EXPECT_EQ(refused, (json{{"rect", "wide"}}));

  json absent = json::object();
  EXPECT_EQ(command_table::decode_args("cmd", spec, absent), std::nullopt);
  // An absent optional argument is not filled in with null.
  EXPECT_EQ(absent, json::object());
  // One call accepted and one refused; the absent argument never reached the decoder.
  EXPECT_EQ(decodes, 2);
}

TEST(command_table, finds_by_exact_name) {
  command_table table;
  table.add_sync("set_lang", {string_arg("lang")}, [](const json&, const app_handle&) -> reply { return nullptr; });
  // The match is on the whole name and its case, so neither a capital nor a missing last letter
  // finds the command.
  EXPECT_NE(table.find("set_lang"), nullptr);
  EXPECT_EQ(table.find("Set_lang"), nullptr);
  EXPECT_EQ(table.find("set_lan"), nullptr);
  EXPECT_EQ(command_table::not_found("quit"), "Command quit not found");
}

reply nothing(const json&, const app_handle&) { return nullptr; }
// Takes its parameters by value, so the coroutine keeps its own copies while suspended. Its
// signature is what makes a row async, as that of the plain function above makes one sync.
asio::awaitable<reply> nothing_later(json, app_handle) { co_return nullptr; }

// Areas add their tables one after another at start-up: a command two of them claim would
// silently lose one body, so the second claim stops start-up instead, whatever its thread.
TEST(command_table, a_name_claimed_twice_is_refused) {
  command_table table;
  table.add({{"list_todos", {}, nothing}, {"check_update", {}, nothing_later}});
  EXPECT_THROW(table.add({{"list_todos", {}, nothing}}), std::logic_error);
  EXPECT_THROW(table.add({{"list_todos", {}, nothing_later}}), std::logic_error);
  EXPECT_THROW(table.add_sync("check_update", {}, nothing), std::logic_error);
  // The name is new here; the row is refused because its body is empty.
  EXPECT_THROW(table.add({{"empty", {}, sync_body{}}}), std::logic_error);
  // None of the refused rows got in, and the checks below show that the first claims kept their
  // bodies.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(table.find("list_todos")->sync);
  EXPECT_TRUE(table.find("check_update")->async);
}

const char* language = "ko";
std::string in_language(std::string_view command) { return std::string(language) + ":" + std::string(command); }

// Spawning only queues the coroutine; it runs on this thread inside run, which returns once no
// work is left. Asking the future for its answer before that would block forever.
reply run_async(const command_table::entry& entry) {
  asio::io_context io;
  auto answer = asio::co_spawn(io, entry.async(json::object(), app_handle(nullptr)), asio::use_future);
  io.run();
  return answer.get();
}

// A placeholder answers on the thread its real body will use, with the reason of the moment
// (the page may switch its language between two calls).
TEST(command_table, placeholders_refuse_on_their_thread_with_the_reason_of_each_call) {
  command_table table;
  table.add({placeholder_row("list_todos", {}, run_on::ui, in_language),
             placeholder_row("check_update", {}, run_on::runtime, in_language)});
  const auto* sync = table.find("list_todos");
  const auto* async = table.find("check_update");
  // Stops the test before a missing entry or an empty body could be called.
  ASSERT_TRUE(sync && sync->sync && async && async->async);
  // Set again despite its initial value, because a repeated run in the same process would start
  // with en.
  language = "ko";
  EXPECT_EQ(sync->sync(json::object(), app_handle(nullptr)), reply(std::unexpected(std::string("ko:list_todos"))));
  EXPECT_EQ(run_async(*async), reply(std::unexpected(std::string("ko:check_update"))));
  // The table is not rebuilt, so a reason fixed at registration would still say ko below.
  language = "en";
  EXPECT_EQ(sync->sync(json::object(), app_handle(nullptr)), reply(std::unexpected(std::string("en:list_todos"))));
  EXPECT_EQ(run_async(*async), reply(std::unexpected(std::string("en:check_update"))));
}

}  // namespace
}  // namespace corvane::framework
