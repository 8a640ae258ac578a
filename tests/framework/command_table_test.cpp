#include "framework/command_table.hpp"

#include <gtest/gtest.h>

namespace corvane::framework {
namespace {

using nlohmann::json;

std::optional<std::string> four_numbers(const json& v) {
  if (v.is_array() && v.size() == 4) return std::nullopt;
  return "expected struct Rect";
}

command_table::entry spec_of(std::vector<arg_spec> args) { return {std::move(args), {}, {}}; }

struct arg_case {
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

const std::string missing_id = "invalid args `id` for command `cmd`: command cmd missing required key id";
const json max_i64 = json(std::numeric_limits<std::int64_t>::max());
const json over_i64 = json(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1);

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

TEST(command_table, finds_by_exact_name) {
  command_table table;
  table.add_sync("set_lang", {string_arg("lang")}, [](const json&, const app_handle&) -> reply { return nullptr; });
  EXPECT_NE(table.find("set_lang"), nullptr);
  EXPECT_EQ(table.find("Set_lang"), nullptr);
  EXPECT_EQ(table.find("set_lan"), nullptr);
  EXPECT_EQ(command_table::not_found("quit"), "Command quit not found");
}

}  // namespace
}  // namespace corvane::framework
