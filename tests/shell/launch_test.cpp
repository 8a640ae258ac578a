// The real executable's quick answers: a second launch hands over to the running app, and
// --version and --help answer, all without loading the desktop app module or any desktop
// library (the dynamic loader's own report says what each run loaded). A second launch also
// passes on what the desktop gave it to hand the keyboard over with.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "platform/single_instance.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct run_result {
  int status = -1;
  std::string out, loader;
};

// Runs the executable with extra environment entries; the loader's report of every library it
// loaded goes to a file of its own.
run_result run_exe(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                   const fs::path& dir) {
  const fs::path out = dir / "out.txt", loaded = dir / "loader";
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back("LD_DEBUG=libs");
  env_text.push_back("LD_DEBUG_OUTPUT=" + loaded.string());
  for (const auto& e : extra_env) env_text.push_back(e);
  std::vector<char*> envp, argv;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_text{CORVANE_EXE};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  run_result r;
  const int spawned = posix_spawn(&pid, CORVANE_EXE, &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream o(out);
  r.out.assign(std::istreambuf_iterator<char>(o), {});
  // The loader writes its report to LD_DEBUG_OUTPUT.<pid>.
  std::ifstream l(dir / ("loader." + std::to_string(pid)));
  r.loader.assign(std::istreambuf_iterator<char>(l), {});
  return r;
}

// The libraries of the desktop app that a quick answer must never load.
std::vector<std::string> desktop_libraries_in(const std::string& loader) {
  std::vector<std::string> found;
  std::istringstream lines(loader);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("calling init: ") == std::string::npos) continue;
    for (const char* name : {"corvane-app.so", "libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"})
      if (line.find(name) != std::string::npos) found.emplace_back(name);
  }
  return found;
}

class quick_launch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-launch-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

struct answer_case {
  const char* name;
  const char* arg;
  const char* starts_with;
};

class quick_answer : public quick_launch, public ::testing::WithParamInterface<answer_case> {};

TEST_P(quick_answer, answers_without_loading_the_desktop) {
  auto r = run_exe({GetParam().arg}, {"LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES="}, dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with(GetParam().starts_with)) << "standard output: " << r.out;
  ASSERT_FALSE(r.loader.empty()) << "the loader wrote no report";
  EXPECT_EQ(desktop_libraries_in(r.loader), std::vector<std::string>{}) << "libraries the loader reported:\n"
                                                                        << r.loader.substr(0, 4000);
  // Nothing of the single instance was claimed: no running app's lock is left behind.
  EXPECT_FALSE(fs::exists(dir_ / "run" / (std::string(app_identifier) + ".sock")));
}

INSTANTIATE_TEST_SUITE_P(cases, quick_answer,
                         ::testing::Values(answer_case{"version", "--version", "Corvane "},
                                           answer_case{"help", "--help", "Usage: corvane"},
                                           answer_case{"short_help", "-h", "Usage: corvane"}),
                         [](const auto& info) { return std::string(info.param.name); });

// This test process plays the running app: it holds the instance, and the launch hands over to
// it, with the desktop's activation token and startup id, and loads nothing of the desktop.
TEST_F(quick_launch, a_second_launch_hands_over_before_loading_the_app) {
  auto first = platform::claim_single_instance(app_identifier, {});
  ASSERT_TRUE(first.has_value()) << first.error();
  auto* lock = std::get_if<std::unique_ptr<platform::instance_lock>>(&*first);
  ASSERT_NE(lock, nullptr);
  std::mutex m;
  std::condition_variable cv;
  std::optional<platform::handover> got;
  (*lock)->listen([&](platform::handover h) {
    std::lock_guard hold(m);
    got = std::move(h);
    cv.notify_all();
  });

  auto r = run_exe({}, {"XDG_ACTIVATION_TOKEN=token-from-the-desktop", "DESKTOP_STARTUP_ID=launcher-1_TIME1234"}, dir_);
  EXPECT_EQ(r.status, 0);
  std::unique_lock hold(m);
  ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(10), [&] { return got.has_value(); }))
      << "the launch never handed over";
  EXPECT_EQ(got->activation_token, "token-from-the-desktop");
  EXPECT_EQ(got->startup_id, "launcher-1_TIME1234");
  EXPECT_EQ(desktop_libraries_in(r.loader), std::vector<std::string>{}) << "libraries the loader reported:\n"
                                                                        << r.loader.substr(0, 4000);
}

}  // namespace
}  // namespace corvane
