#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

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

// The first instance binds its socket long before it listens (the display and the web engine
// start in between): a second launch then is answered, and its hand-over kept until then.
TEST_F(single_instance_test, a_launch_while_the_first_is_still_starting_is_kept_for_it) {
  auto first = claim_single_instance("kr.corvane.test", {});
  ASSERT_TRUE(first.has_value()) << first.error();
  auto* lock = std::get_if<std::unique_ptr<instance_lock>>(&*first);
  ASSERT_NE(lock, nullptr);

  auto second = claim_single_instance("kr.corvane.test", {{"--one"}, "/first"});
  ASSERT_TRUE(second.has_value()) << "the second launch failed while the first was starting: " << second.error();
  auto third = claim_single_instance("kr.corvane.test", {{"--two"}, "/second"});
  ASSERT_TRUE(third.has_value()) << third.error();

  std::vector<handover> got;
  (*lock)->listen([&](handover h) { got.push_back(std::move(h)); });
  ASSERT_EQ(got.size(), 2u) << "the hand-overs that came before listening";
  EXPECT_EQ(got[0].args, (std::vector<std::string>{"--one"}));
  EXPECT_EQ(got[1].cwd, "/second");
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
