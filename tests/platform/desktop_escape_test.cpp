/*
 * Checks three helpers that deal with sway: finding an Escape binding in a config text, building
 * the command sway is to run, and framing an IPC message. The config check runs once per row of a
 * table, while the other two are called directly with fixed arguments. The tests look only at
 * returned values, so no running sway is needed.
 */
#include "platform/desktop_escape.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace corvane::platform::sway {
namespace {

struct config_case {
  const char* name;
  const char* config;
  bool binds;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// config_case. A failing row is then reported by its name.
void PrintTo(const config_case& c, std::ostream* os) { *os << c.name; }

class escape_in_config : public testing::TestWithParam<config_case> {};

// A binding of the user's found here is one ours would overwrite for good: sway keeps no copy.
TEST_P(escape_in_config, finds_the_users_own_binding) {
  EXPECT_EQ(config_binds_escape(GetParam().config), GetParam().binds) << GetParam().config;
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. In after_a_mode_closes the binding counts again because the closing brace has
// ended the mode.
INSTANTIATE_TEST_SUITE_P(
    configs, escape_in_config,
    testing::Values(
        config_case{"plain", "bindsym Escape exec foo\n", true},
        config_case{"flags_first", "bindsym --release --to-code Escape kill\n", true},
        config_case{"other_case", "  bindsym escape exec foo # mine\n", true},
        config_case{"by_keycode", "bindcode 9 exec foo\n", true},
        config_case{"binding_block", "bindsym {\n  $mod+Return exec foot\n  Escape exec foo\n}\n", true},
        // Edges: with modifiers, in a mode of its own, in a bar, commented out.
        config_case{"with_modifier", "bindsym $mod+Escape exec foo\nbindsym Mod4+Shift+Escape exit\n", false},
        config_case{"resize_mode",
                    "mode \"resize\" {\n  bindsym Return mode \"default\"\n  bindsym Escape mode \"default\"\n}\n"
                    "bindsym $mod+r mode \"resize\"\n",
                    false},
        config_case{"bar_block", "bar {\n  bindsym button1 nop\n  bindsym Escape nop\n}\n", false},
        config_case{"commented", "# bindsym Escape exec foo\n", false},
        config_case{"escape_as_a_command_word", "bindsym $mod+e exec echo Escape\n", false},
        config_case{"after_a_mode_closes", "mode \"x\" {\n  bindsym a nop\n}\nbindsym Escape nop\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(answer_no_command, names_the_executable_and_its_runtime_folder) {
  auto command = answer_no_command("/usr/lib/corvane/corvane", "/run/user/1000");
  ASSERT_TRUE(command.has_value()) << command.error();
  EXPECT_EQ(*command, "XDG_RUNTIME_DIR=/run/user/1000 /usr/lib/corvane/corvane --answer-no");
}

// sway runs the command through sh -c: a path a shell would read more into is refused, not run.
TEST(answer_no_command, refuses_paths_a_shell_would_read) {
  // The non-empty paths each bring one thing a shell treats specially: a space, a semicolon, a
  // command substitution, quotes.
  for (const char* exe : {"/opt/my apps/corvane", "/tmp/x;rm -rf ~/corvane", "/tmp/$(id)/corvane", "/tmp/'q'/corvane", ""})
    EXPECT_FALSE(answer_no_command(exe, "/run/user/1000").has_value()) << exe;
  // The runtime folder ends up in the same command line, so it is held to the same rule.
  EXPECT_FALSE(answer_no_command("/usr/bin/corvane", "/run/user/1000 x").has_value());
}

TEST(ipc_message, frames_the_payload) {
  const auto m = ipc_message(12, "ab");
  // Six bytes of magic, four of payload length, four of message type, then the two bytes of "ab":
  // 16 in all.
  ASSERT_EQ(m.size(), 6u + 4 + 4 + 2);
  EXPECT_EQ(m.substr(0, 6), "i3-ipc");
  // Length and type are in the machine's byte order, so on a little-endian machine their low bytes
  // come first, at offsets 6 and 10.
  EXPECT_EQ(static_cast<unsigned char>(m[6]), 2);
  EXPECT_EQ(static_cast<unsigned char>(m[10]), 12);
  EXPECT_EQ(m.substr(14), "ab");
}

}  // namespace
}  // namespace corvane::platform::sway
