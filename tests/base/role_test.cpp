/*
 * Runs choose_role over a table of command lines and checks which alternative the returned variant
 * holds, then checks the names tool_pipe_name builds from a process id and a time. Each role_case
 * becomes one parameterised test, so a line that matches no switch must leave every flag false and
 * yield no mcp_role. The pipe name tests pass in the pid themselves, so they don't depend on the
 * process that runs them.
 */
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "base/role.hpp"

namespace {

using namespace std::chrono;

// Rows fill the fields by position, so {..., std::nullopt, false, true} sets version. A new field
// belongs at the end, or the flags of existing rows shift.
struct role_case {
  const char* name;
  std::vector<std::string_view> args;
  std::optional<std::string> pipe;  // none: the desktop app or the HTTP helper
  bool http_get = false;            // the HTTP helper
  bool version = false, help = false;
  bool answer_no = false;  // the desktop's Escape binding, handed over and never an app of its own
};

class role_choice : public testing::TestWithParam<role_case> {};

TEST_P(role_choice, picks_the_tool_server_only_for_mcp_and_a_name) {
  auto chosen = corvane::choose_role(GetParam().args);
  EXPECT_EQ(std::holds_alternative<corvane::http_get_role>(chosen), GetParam().http_get);
  EXPECT_EQ(std::holds_alternative<corvane::version_role>(chosen), GetParam().version);
  EXPECT_EQ(std::holds_alternative<corvane::help_role>(chosen), GetParam().help);
  EXPECT_EQ(std::holds_alternative<corvane::answer_no_role>(chosen), GetParam().answer_no);
  auto* mcp = std::get_if<corvane::mcp_role>(&chosen);
  // An optional that holds an empty string still counts as present, so the empty_name row takes
  // this branch and demands an mcp_role with an empty pipe_name.
  if (GetParam().pipe) {
    // Fatal, because the next line would dereference null if another role was chosen.
    ASSERT_NE(mcp, nullptr);
    EXPECT_EQ(mcp->pipe_name, *GetParam().pipe);
  } else {
    EXPECT_EQ(mcp, nullptr);
  }
}

// The row name becomes the test name suffix, so it must be unique here and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, role_choice,
    testing::Values(role_case{"no_arguments", {"corvane"}, std::nullopt},
                    role_case{"mcp_and_name", {"corvane", "--mcp", "corvane-tools-1-00000000"},
                              "corvane-tools-1-00000000"},
                    role_case{"mcp_alone", {"corvane", "--mcp"}, std::nullopt},
                    role_case{"upper_case_switch", {"corvane", "--MCP", "x"}, std::nullopt},
                    role_case{"extra_arguments_ignored", {"corvane", "--mcp", "first", "second"}, "first"},
                    role_case{"switch_not_first", {"corvane", "x", "--mcp", "y"}, std::nullopt},
                    role_case{"empty_name_is_still_a_name", {"corvane", "--mcp", ""}, ""},
                    role_case{"http_helper", {"corvane", "--http-get"}, std::nullopt, true},
                    role_case{"http_helper_takes_no_arguments", {"corvane", "--http-get", "x"}, std::nullopt},
                    role_case{"http_helper_upper_case", {"corvane", "--HTTP-GET"}, std::nullopt},
                    role_case{"version", {"corvane", "--version"}, std::nullopt, false, true},
                    role_case{"help", {"corvane", "--help"}, std::nullopt, false, false, true},
                    role_case{"short_help", {"corvane", "-h"}, std::nullopt, false, false, true},
                    // With more on the line it is a launch, handed to the running app as ever.
                    role_case{"version_with_more", {"corvane", "--version", "x"}, std::nullopt},
                    role_case{"help_not_first", {"corvane", "x", "--help"}, std::nullopt},
                    role_case{"answer_no", {"corvane", "--answer-no"}, std::nullopt, false, false, false, true},
                    role_case{"answer_no_with_more", {"corvane", "--answer-no", "x"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(tool_pipe_name, has_pid_and_eight_lower_hex_digits) {
  // regex_match must cover the whole name, so stray text after the eight digits fails too.
  const std::regex form("corvane-tools-[1-9][0-9]*-[0-9a-f]{8}");
  for (auto ns : {0LL, 1LL, 999'999'999LL, 123'456'789LL}) {
    auto name = corvane::tool_pipe_name(4242, system_clock::time_point(seconds(1'700'000'000) + nanoseconds(ns)));
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_TRUE(name.starts_with("corvane-tools-4242-")) << name;
  }
}

TEST(tool_pipe_name, differs_by_process_at_the_same_instant) {
  auto now = system_clock::now();
  EXPECT_NE(corvane::tool_pipe_name(100, now), corvane::tool_pipe_name(101, now));
}

TEST(tool_pipe_name, clock_before_1970_gives_the_constant_alone) {
  // Five seconds before the epoch must give the same name as the epoch itself: a negative time
  // adds nothing to the stamp.
  auto before = system_clock::time_point(-seconds(5) + nanoseconds(17));
  auto at_epoch = system_clock::time_point(seconds(0));
  EXPECT_EQ(corvane::tool_pipe_name(7, before), corvane::tool_pipe_name(7, at_epoch));
}

TEST(tool_pipe_name, small_stamps_keep_leading_zeros) {
  // The stamp is nanos XOR a constant, so some instant yields a value below 0x10000000.
  bool saw_leading_zero = false;
  // Tries up to 127 instants within one second and stops at the first stamp that starts with 0.
  for (long long ns = 0; ns < 1'000'000'000 && !saw_leading_zero; ns += 7'919'999) {
    auto name = corvane::tool_pipe_name(9, system_clock::time_point(nanoseconds(ns)));
    auto stamp = name.substr(name.rfind('-') + 1);
    // A stamp printed without zero padding would show up here as seven digits or fewer.
    ASSERT_EQ(stamp.size(), 8u) << name;
    saw_leading_zero = stamp[0] == '0';
  }
  EXPECT_TRUE(saw_leading_zero);
}

}  // namespace
