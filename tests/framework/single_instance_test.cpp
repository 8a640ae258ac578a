#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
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

// What the desktop gave the launched command to hand the keyboard on with travels in the line;
// a running app of an older build, whose lines have neither member, still reads them.
struct line_case {
  const char* name;
  std::string line;
  std::string token, startup_id, cwd;
};

class handover_line_reading : public ::testing::TestWithParam<line_case> {};

TEST_P(handover_line_reading, reads_the_launch_ids_and_skips_what_it_does_not_know) {
  auto got = read_handover_line(GetParam().line);
  EXPECT_EQ(got.activation_token, GetParam().token);
  EXPECT_EQ(got.startup_id, GetParam().startup_id);
  EXPECT_EQ(got.cwd, GetParam().cwd);
}

INSTANTIATE_TEST_SUITE_P(
    cases, handover_line_reading,
    ::testing::Values(
        line_case{"both_ids", R"({"args":[],"cwd":"/h","activation_token":"kwin-7","startup_id":"gnome-shell-1_TIME42"})",
                  "kwin-7", "gnome-shell-1_TIME42", "/h"},
        line_case{"older_line", R"({"args":[],"cwd":"/h"})", "", "", "/h"},
        line_case{"unknown_members", R"({"cwd":"/h","later":{"x":1},"startup_id":"s"})", "", "s", "/h"},
        line_case{"ids_of_another_type", R"({"cwd":"/h","activation_token":7,"startup_id":["s"]})", "", "", "/h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(handover_line, carries_the_launch_ids_there_and_back) {
  handover mine{{"-x"}, "/here", "token:ü", "id_TIME5"};
  auto line = handover_line(mine);
  ASSERT_TRUE(line.ends_with("\n"));
  line.pop_back();
  auto got = read_handover_line(line);
  EXPECT_EQ(got.args, mine.args);
  EXPECT_EQ(got.activation_token, mine.activation_token);
  EXPECT_EQ(got.startup_id, mine.startup_id);
}

// The executable claims the instance before it loads the app, which holds it only once loaded:
// a launch in between waits connected and is handed over, neither refused nor lost.
TEST_F(single_instance_test, a_launch_between_claim_and_hold_waits_and_is_kept) {
  auto first = claim_instance("kr.corvane.test", {});
  ASSERT_TRUE(first.has_value()) << first.error();
  auto* claim = std::get_if<instance_claim>(&*first);
  ASSERT_NE(claim, nullptr);

  std::promise<std::expected<std::variant<instance_claim, handed_over>, std::string>> second_result;
  auto second_done = second_result.get_future();
  std::thread second([&] { second_result.set_value(claim_instance("kr.corvane.test", {{"--late"}, "/late"})); });
  // Still unanswered: nothing listens yet.
  EXPECT_EQ(second_done.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the second launch ended before the first held its claim";

  auto lock = hold_instance(std::move(*claim));
  std::mutex m;
  std::condition_variable cv;
  std::vector<handover> got;
  lock->listen([&](handover h) {
    std::lock_guard hold(m);
    got.push_back(std::move(h));
    cv.notify_all();
  });
  second.join();
  auto result = second_done.get();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(std::holds_alternative<handed_over>(*result));
  std::unique_lock hold(m);
  ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(5), [&] { return !got.empty(); }));
  EXPECT_EQ(got[0].args, (std::vector<std::string>{"--late"}));
}

// A claim given up before it was held (the app module could not load) leaves the next launch
// free to run, and no socket behind that would make it wait for an answer.
TEST_F(single_instance_test, a_claim_dropped_unheld_frees_the_lock_and_the_socket) {
  {
    auto first = claim_instance("kr.corvane.test", {});
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(std::holds_alternative<instance_claim>(*first));
  }
  EXPECT_FALSE(fs::exists(dir_ / "kr.corvane.test.sock"));
  auto again = claim_instance("kr.corvane.test", {});
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(std::holds_alternative<instance_claim>(*again));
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
