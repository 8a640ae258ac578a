#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/log.hpp"

extern char** environ;

namespace {

// Sends standard error to a temporary file for the life of the fixture.
class log_capture : public testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "corvane-log-" + std::to_string(::getpid());
    int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  void TearDown() override {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::unlink(path_.c_str());
  }
  std::string captured() {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path_;
  int saved_ = -1;
};

TEST_F(log_capture, writes_prefix_redacted_message_and_one_line_feed) {
  corvane::log_line("key sk-ant-secret123 used");
  corvane::log_line("two\nlines");
  EXPECT_EQ(captured(), "[corvane] key sk-ant-*** used\n[corvane] two\nlines\n");
}

TEST_F(log_capture, lines_of_many_threads_never_interleave) {
  const std::string body(3000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) corvane::log_line(std::to_string(t) + body);
    });
  for (auto& t : threads) t.join();
  std::istringstream lines(captured());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.size(), 10 + 1 + body.size()) << "line " << count;
    EXPECT_EQ(line.substr(11), body);
  }
  EXPECT_EQ(count, 400);
}

// A program started with standard error closed: the first file it opens takes that
// descriptor, and log lines must not land in it. The program must also live through them.
TEST(log_line, started_without_standard_error_the_lines_go_nowhere) {
  const std::string file = testing::TempDir() + "corvane-log-nostderr-" + std::to_string(::getpid());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
  const char* argv[] = {LOG_WITHOUT_STDERR, file.c_str(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, LOG_WITHOUT_STDERR, &actions, nullptr,
                                    const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(file);
  std::stringstream got;
  got << in.rdbuf();
  const std::string text = got.str();
  EXPECT_EQ(text, "mark\n") << "the file holds " << text.size() << " bytes";
  ::unlink(file.c_str());
}

}  // namespace
