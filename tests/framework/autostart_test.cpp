/*
 * Checks the Exec line built for a desktop entry and the switching on and off of autostart through
 * an entry file. exec_arguments undoes the escaping independently of the code under test, so a
 * line is judged by the arguments a launcher would get from it. The fixture points the
 * configuration folder at a temporary one, which keeps the tests away from the user's own entries.
 */
#include "platform/autostart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// The arguments a launcher reads from an Exec= value: the desktop-entry string escapes undone
// first, then the value split at blanks outside double quotes, where \", \`, \$ and \\ stand
// for the character; "%%" is one "%".
std::vector<std::string> exec_arguments(std::string_view value) {
  // The two passes must stay in this order. The file text \\$ first becomes \$ here, and the
  // second pass, inside quotes, turns that into a plain dollar sign.
  std::string line;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      line += value[i];
      continue;
    }
    const char c = value[++i];
    line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  std::vector<std::string> args;
  std::string arg;
  // The open flag tells an empty quoted argument from no argument, so "" yields an empty string
  // while a run of blanks yields nothing.
  bool quoted = false, open = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\' && i + 1 < line.size()) {
      arg += line[++i];
    } else if (c == '"') {
      quoted = !quoted;
      open = true;
    } else if (c == ' ' && !quoted) {
      if (open) args.push_back(arg);
      arg.clear();
      open = false;
    } else {
      arg += c;
      open = true;
      // Steps over the second percent sign; this branch also runs inside quotes, so the pair is
      // folded there as well.
      if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') ++i;
    }
  }
  // The last argument has no blank behind it to end it.
  if (open) args.push_back(arg);
  return args;
}

TEST(desktop_exec_line, reads_back_as_the_arguments_it_was_given) {
  const std::vector<std::string> args{"--flag", "a b", "100%", "$HOME", "q\"uote", "back\\slash", "`x`"};
  for (const char* program : {"/usr/bin/corvane", "/tmp/my work/코르베인/corvane", "/opt/a\\b $c/corvane"}) {
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(exec_arguments(desktop_exec_line(program, args)), expected) << program;
  }
}

TEST(desktop_exec_line, quotes_what_the_desktop_entry_rules_reserve) {
  EXPECT_EQ(desktop_exec_line("/usr/bin/corvane", {}), "/usr/bin/corvane");
  EXPECT_EQ(desktop_exec_line("/opt/my apps/corvane", {}), "\"/opt/my apps/corvane\"");
  // Quoting puts one backslash before the dollar sign and the string escape doubles it, so the
  // file holds two; the four in this literal stand for those two.
  EXPECT_EQ(desktop_exec_line("/opt/$HOME/c", {}), "\"/opt/\\\\$HOME/c\"");
  // A percent sign is doubled but does not call for quotes.
  EXPECT_EQ(desktop_exec_line("/opt/100%/c", {}), "/opt/100%%/c");
  EXPECT_EQ(desktop_exec_line("/c", {"a b"}), "/c \"a b\"");
}

class autostart_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    config_ = fs::temp_directory_path() / ("corvane-as-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(config_); }
  fs::path entry() const { return config_ / "autostart" / "kr.corvane.app.desktop"; }
  fs::path config_;
};

TEST_F(autostart_test, enable_writes_an_entry_without_arguments_and_disable_removes_it) {
  EXPECT_EQ(autostart_enabled("kr.corvane.app"), false);
  ASSERT_TRUE(enable_autostart("kr.corvane.app", "Corvane", {}).has_value());
  EXPECT_EQ(autostart_enabled("kr.corvane.app"), true);
  std::ifstream in(entry());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\nName=Corvane\n"), std::string::npos);
  auto exec = text.str().find("\nExec=");
  ASSERT_NE(exec, std::string::npos);
  // The marker is six characters long, newline included. If it starts at 50 and the line ends at
  // 70, the value starts at 56 and is 70 - 50 - 6 = 14 long.
  std::string line = text.str().substr(exec + 6, text.str().find('\n', exec + 1) - exec - 6);
  // Whatever folder the program runs from (a checkout under "my work/코르베인"), the launcher
  // reads back this program alone, with no launch arguments.
  const auto self = corvane::own_executable();
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(exec_arguments(line), std::vector<std::string>{self->string()}) << "Exec=" << line;
  ASSERT_TRUE(disable_autostart("kr.corvane.app").has_value());
  EXPECT_EQ(autostart_enabled("kr.corvane.app"), false);
  EXPECT_TRUE(disable_autostart("kr.corvane.app").has_value()) << "removing twice is fine";
}

TEST_F(autostart_test, an_entry_the_user_turned_off_counts_as_off) {
  // Opening a file for writing does not create its folder, so this has to come first.
  fs::create_directories(entry().parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is read below.
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=/c\nHidden=true\n";
  EXPECT_EQ(autostart_enabled("kr.corvane.app"), false);
}

}  // namespace
}  // namespace corvane::platform
