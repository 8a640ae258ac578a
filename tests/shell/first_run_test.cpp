// First-run start with the login, against real files in a throw-away config and data folder.
#include "shell/first_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/autostart.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class first_run : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("corvane-first-run-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "config");
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  void TearDown() override {
    if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
  }
  std::string marker() const {
    std::ifstream in(root / "data" / "autostart.done", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::expected<bool, std::string> enabled() { return platform::autostart_enabled(entry); }
  std::string run_logged() {
    testing::internal::CaptureStderr();
    first_run_autostart(root / "data", [] { return platform::enable_autostart(entry, "Corvane", {}); });
    return testing::internal::GetCapturedStderr();
  }

  static constexpr const char* entry = "kr.corvane.app";
  fs::path root;
  std::optional<std::string> saved;
};

TEST_F(first_run, turns_start_with_login_on_once_and_writes_the_marker) {
  EXPECT_EQ(run_logged(), "[corvane] 로그인할 때 같이 켜기: 켬 (처음 실행)\n");
  EXPECT_EQ(marker(), "1");
  EXPECT_EQ(enabled(), true);

  // The user turns it off; later starts leave it off and say nothing.
  ASSERT_TRUE(platform::disable_autostart(entry));
  EXPECT_EQ(run_logged(), "");
  EXPECT_EQ(enabled(), false);
}

TEST_F(first_run, a_failure_is_logged_and_the_marker_still_written) {
  // A file where the autostart folder should be makes enabling fail.
  std::ofstream(root / "config" / "autostart") << "not a folder";
  const auto log = run_logged();
  EXPECT_TRUE(log.starts_with("[corvane] 같이 켜기 설정 실패: ")) << log;
  EXPECT_EQ(marker(), "1");
  EXPECT_EQ(run_logged(), "");  // not tried again
}

}  // namespace
}  // namespace corvane
