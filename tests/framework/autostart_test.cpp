#include "platform/autostart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(desktop_exec_line, quotes_what_the_desktop_entry_rules_reserve) {
  EXPECT_EQ(desktop_exec_line("/usr/bin/corvane", {}), "/usr/bin/corvane");
  EXPECT_EQ(desktop_exec_line("/opt/my apps/corvane", {}), "\"/opt/my apps/corvane\"");
  EXPECT_EQ(desktop_exec_line("/opt/$HOME/c", {}), "\"/opt/\\\\$HOME/c\"");
  EXPECT_EQ(desktop_exec_line("/opt/100%/c", {}), "/opt/100%%/c");
  EXPECT_EQ(desktop_exec_line("/c", {"a b"}), "/c \"a b\"");
}

class autostart_test : public ::testing::Test {
 protected:
  void SetUp() override {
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
  std::string line = text.str().substr(exec + 6, text.str().find('\n', exec + 1) - exec - 6);
  EXPECT_EQ(line.find(' '), std::string::npos) << "no launch arguments: " << line;
  ASSERT_TRUE(disable_autostart("kr.corvane.app").has_value());
  EXPECT_EQ(autostart_enabled("kr.corvane.app"), false);
  EXPECT_TRUE(disable_autostart("kr.corvane.app").has_value()) << "removing twice is fine";
}

TEST_F(autostart_test, an_entry_the_user_turned_off_counts_as_off) {
  fs::create_directories(entry().parent_path());
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=/c\nHidden=true\n";
  EXPECT_EQ(autostart_enabled("kr.corvane.app"), false);
}

}  // namespace
}  // namespace corvane::platform
