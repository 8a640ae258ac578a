#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

class single_instance_test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-si-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(single_instance_test, second_claim_hands_over_to_the_first) {
  auto first = claim_single_instance("kr.corvane.test", {});
  ASSERT_TRUE(first.has_value()) << first.error();
  auto* lock = std::get_if<std::unique_ptr<instance_lock>>(&*first);
  ASSERT_NE(lock, nullptr);

  std::mutex m;
  std::condition_variable cv;
  std::optional<handover> got;
  (*lock)->listen([&](handover h) {
    std::lock_guard hold(m);
    got = std::move(h);
    cv.notify_all();
  });

  // A second open file description conflicts with the first even inside one process.
  auto second = claim_single_instance("kr.corvane.test", {{"--flag", "ü"}, "/work/here"});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_TRUE(std::holds_alternative<handed_over>(*second));
  std::unique_lock hold(m);
  ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(5), [&] { return got.has_value(); }));
  EXPECT_EQ(got->args, (std::vector<std::string>{"--flag", "ü"}));
  EXPECT_EQ(got->cwd, "/work/here");
}

TEST_F(single_instance_test, lock_released_on_destruction_lets_the_next_one_run) {
  {
    auto first = claim_single_instance("kr.corvane.test", {});
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(std::holds_alternative<handed_over>(*first));
  }
  auto again = claim_single_instance("kr.corvane.test", {});
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(std::holds_alternative<handed_over>(*again));
}

TEST_F(single_instance_test, runtime_folder_open_to_others_is_not_used) {
  ::chmod(dir_.c_str(), 0755);
  auto dir = private_runtime_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_NE(*dir, dir_);
  struct stat st {};
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
}  // namespace corvane::platform
