#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "agent/login.hpp"
#include "fake_agents.hpp"
#include "tools/contract/tool_call.hpp"
#include "../tools/support.hpp"
#include "tests/support/eventually.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using S = CliState;

struct probe_row {
  const char* name;
  const char* output;
  CliState state;
};

class ClaudeStatusOutput : public ::testing::TestWithParam<probe_row> {};
TEST_P(ClaudeStatusOutput, Classifies) { EXPECT_EQ(classify_claude_status(GetParam().output), GetParam().state); }
INSTANTIATE_TEST_SUITE_P(
    Login, ClaudeStatusOutput,
    ::testing::Values(probe_row{"claude_account", R"({"loggedIn":false,"authMethod":"claude.ai"})", S::plan},
                      probe_row{"oauth_token", R"({"authMethod":"oauth_token"})", S::plan},
                      probe_row{"api_key", R"({"authMethod":"api_key"})", S::apikey},
                      probe_row{"api_key_helper", R"({"authMethod":"api_key_helper"})", S::apikey},
                      probe_row{"other_text", R"({"loggedIn":true,"authMethod":"Claude.ai"})", S::loggedout},
                      probe_row{"not_a_text", R"({"authMethod":1})", S::loggedout},
                      probe_row{"missing", R"({"loggedIn":true})", S::loggedout},
                      probe_row{"array", R"(["claude.ai"])", S::loggedout},
                      probe_row{"empty", "", S::loggedout}, probe_row{"not_json", "Logged in", S::loggedout}),
    [](const auto& info) { return std::string(info.param.name); });

class CodexStatusOutput : public ::testing::TestWithParam<probe_row> {};
TEST_P(CodexStatusOutput, Classifies) { EXPECT_EQ(classify_codex_status(GetParam().output), GetParam().state); }
INSTANTIATE_TEST_SUITE_P(
    Login, CodexStatusOutput,
    ::testing::Values(probe_row{"chatgpt_any_case", "\nLOGGED IN using ChatGPT", S::plan},
                      probe_row{"api_key", "Logged in using an API key - sk-proj-***", S::apikey},
                      probe_row{"api_key_configured", "API key configured", S::apikey},
                      probe_row{"not_logged_in_first", "Not logged in (ChatGPT)", S::loggedout},
                      probe_row{"logged_out", "You are logged out; logged in before with chatgpt", S::loggedout},
                      probe_row{"nothing", "", S::loggedout}),
    [](const auto& info) { return std::string(info.param.name); });

class Finders : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  testing::fake_home home{temp.path};
  void program(const fs::path& path) {
    fs::create_directories(path.parent_path());
    testing::fake_home::write_script(path, "#!/bin/sh\n");
  }
};

TEST_F(Finders, HomeComesFirstThenPathInOrder) {
  program(temp.path / "b" / "claude");
  home.vars["PATH"] = (temp.path / "a").string() + ":" + (temp.path / "b").string();
  EXPECT_EQ(find_claude_cli(home.env()), temp.path / "b" / "claude");
  program(home.claude());
  EXPECT_EQ(find_claude_cli(home.env()), home.claude());
}

TEST_F(Finders, FoldersEmptyAndRelativePathEntriesAreSkipped) {
  // Programs that a relative entry would find from the working folder, here the test's own.
  program(temp.path / "claude");
  program(temp.path / "relative" / "claude");
  fs::create_directories(temp.path / "a" / "claude");  // a folder is no program
  program(temp.path / "b" / "claude");
  const fs::path before = fs::current_path();
  fs::current_path(temp.path);
  home.vars["PATH"] = "::.:relative:" + (temp.path / "a").string() + ":" + (temp.path / "b").string();
  auto found = find_claude_cli(home.env());
  home.vars["PATH"] = "::.:relative";
  auto none = find_claude_cli(home.env());
  fs::current_path(before);
  EXPECT_EQ(found, temp.path / "b" / "claude");
  EXPECT_EQ(none, std::nullopt);
}

TEST_F(Finders, CodexIsFoundInTheNpmPrefixTheInstallerUses) {
  program(home.home / ".npm-global" / "bin" / "codex");
  EXPECT_EQ(find_codex_cli(home.env()), home.home / ".npm-global" / "bin" / "codex");
}

TEST_F(Finders, TheProbeAsksTheAgentAndStoresStateAndPath) {
  home.install_claude({{"auth", R"({"authMethod":"claude.ai","loggedIn":true})"}});
  guarded<CliStatus> slot;
  EXPECT_EQ(probe_claude_status(slot, home.env()), S::plan);
  EXPECT_EQ(slot.copy(), (CliStatus{S::plan, home.claude()}));
}

// A slow answer is no sign of a signed-out user: the page meanwhile reads the state as unknown,
// never as signed out, and each miss gives the status command twice as long, the next probe
// going on from there, so an agent slower than the first deadlines is read in the end. (The
// deadlines here are the app's 3 s and 60 s scaled down twenty times, the agent needing 2 s.)
TEST_F(Finders, AProbeThatMissesItsDeadlineIsGivenLongerAtEachNextTry) {
  home.install_claude({{"auth", R"({"authMethod":"claude.ai","loggedIn":true})"}, {"auth_sleep_ms", 2000}});
  guarded<CliStatus> slot;
  std::atomic<bool> seen_unknown{false};
  std::vector<CliState> probed;
  std::thread probes([&] {
    // Each probe tries twice: 150 and 1000 ms (a third of the longest), then 2000 and 3000 ms (the longest).
    while (probed.size() < 4 && (probed.empty() || probed.back() != S::plan))
      probed.push_back(probe_claude_status(slot, home.env(), std::chrono::milliseconds(150), std::chrono::milliseconds(3000)));
  });
  seen_unknown = testing::eventually([&] { return slot.copy().state == S::unknown; }, std::chrono::seconds(20), std::chrono::milliseconds(1));
  probes.join();
  EXPECT_TRUE(seen_unknown);
  ASSERT_FALSE(probed.empty());
  EXPECT_EQ(probed.front(), S::unknown) << "2 s is past the first probe's deadlines";
  EXPECT_EQ(probed.back(), S::plan) << "after " << probed.size() << " probes";
  EXPECT_EQ(slot.copy(), (CliStatus{S::plan, home.claude()}));
}

TEST_F(Finders, AProbeThatHangsIsKilledAtItsDeadlinesAndReadsUnknown) {
  // The status command starts a child that would outlive it; the whole group goes.
  testing::fake_home::write_script(home.claude(), "#!/bin/sh\nsleep 30 &\necho $! > '" + (temp.path / "pid").string() + "'\nwait\n");
  guarded<CliStatus> slot;
  auto start = std::chrono::steady_clock::now();
  // The deadlines leave a loaded machine time to start the shell and write the pid.
  EXPECT_EQ(probe_claude_status(slot, home.env(), std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)),
            S::unknown);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(slot.copy(), (CliStatus{S::unknown, home.claude()}));
  const std::string pid_text = testing::read_file_text(temp.path / "pid");
  ASSERT_FALSE(pid_text.empty()) << "the script was killed before it wrote its child's pid";
  const int pid = std::stoi(pid_text);
  // SIGKILL is sent when the probe returns; the child dies when it is next scheduled.
  EXPECT_TRUE(testing::eventually([pid] { return !testing::process_alive(pid); }, std::chrono::seconds(2)))
      << "the probe's grandchild outlived it";
}

TEST_F(Finders, AMissingAgentIsMissingWithoutPath) {
  guarded<CliStatus> slot({S::plan, "/old"});
  EXPECT_EQ(probe_codex_status(slot, home.env()), S::missing);
  EXPECT_EQ(slot.copy(), CliStatus{});
}

TEST_F(Finders, TheCodexProbeReadsBothStreams) {
  program(home.home / ".local" / "bin" / "codex");
  testing::fake_home::write_script(home.home / ".local" / "bin" / "codex",
                                   "#!/bin/sh\n[ \"$1 $2\" = 'login status' ] || exit 1\necho 'Logged in using ChatGPT' >&2\n");
  guarded<CliStatus> slot;
  EXPECT_EQ(probe_codex_status(slot, home.env()), S::plan);
  EXPECT_EQ(slot.copy().path, home.home / ".local" / "bin" / "codex");
}

}  // namespace
}  // namespace corvane
