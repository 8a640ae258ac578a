#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "agent/sign_in.hpp"
#include "base/lang.hpp"
#include "fake_agents.hpp"
#include "tools/contract/tool_call.hpp"
#include "../tools/support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets PATH for the test's length: the terminal is looked up on it.
struct path_env {
  std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit path_env(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }
  ~path_env() { ::setenv("PATH", old.c_str(), 1); }
};

class SignIn : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  testing::fake_home home{temp.path};
  AgentState state;
  void SetUp() override {
    state.settings.data_dir = temp.path / "data";
    state.settings.env = home.env();
  }
};

TEST_F(SignIn, AFoundAgentSignsInWithItsOwnCommand) {
  EXPECT_EQ(sign_in_script(cli_agent::claude_code, fs::path("/home/u/.local/bin/claude")),
            "#!/bin/sh\n'/home/u/.local/bin/claude' auth login\n");
  EXPECT_EQ(sign_in_script(cli_agent::codex, fs::path("/o'd/codex")), "#!/bin/sh\n'/o'\\''d/codex' login\n");
}

TEST_F(SignIn, AMissingAgentIsInstalledFirstAndTheWindowStaysOpen) {
  const std::string claude = sign_in_script(cli_agent::claude_code, std::nullopt);
  EXPECT_NE(claude.find("curl --proto '=https' --tlsv1.2 -fsSL 'https://claude.ai/install.sh'"), std::string::npos);
  EXPECT_NE(claude.find("read _"), std::string::npos);  // nothing downloaded runs before the user says so
  EXPECT_NE(claude.find("\"$HOME/.local/bin/claude\" auth login"), std::string::npos);
  const std::string codex = sign_in_script(cli_agent::codex, std::nullopt);
  EXPECT_NE(codex.find("npm install -g --prefix \"$HOME/.npm-global\" @openai/codex"), std::string::npos);
  EXPECT_NE(codex.find("\"$HOME/.npm-global/bin/codex\" login"), std::string::npos);
  for (const auto& s : {claude, codex}) EXPECT_TRUE(s.ends_with("exec \"${SHELL:-/bin/sh}\"\n"));
}

// The terminals a window opens in: x-terminal-emulator, and where that is missing the desktop's
// default through GIO, which finds xterm among those it knows. Each is alone on PATH, so that a
// terminal installed on the machine is not taken instead.
constexpr const char* terminals[] = {"x-terminal-emulator", "xterm"};

TEST_F(SignIn, TheWindowRunsTheSignInInTheTerminal) {
  // A Claude Code that notes its arguments, and terminals that run what they are given after -e.
  testing::fake_home::write_script(home.claude(), "#!/bin/sh\necho \"$@\" > '" + (temp.path / "ran").string() + "'\n");
  const auto ran = [&] { return fs::exists(temp.path / "ran") ? testing::read_file_text(temp.path / "ran") : std::string(); };
  for (const char* terminal : terminals) {
    fs::remove(temp.path / "ran");
    const fs::path bin = temp.path / terminal;
    fs::create_directories(bin);
    testing::fake_home::write_script(bin / terminal, "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n");
    path_env path(bin.string());
    auto opened = open_sign_in_window(state, cli_agent::claude_code);
    ASSERT_TRUE(opened) << terminal << ": " << (opened ? "" : opened.error());
    // The shell creates the file before it writes the line: the line is waited for, not the file.
    for (int i = 0; i < 500 && ran().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran(), "auth login\n") << terminal;
  }
}

// A terminal that cannot run here: it ends at once with a failure, and both the sign-in and the
// installation say so, each as itself, instead of waiting for a window, whichever way the
// terminal was found.
TEST_F(SignIn, ATerminalThatEndsAtOnceWithAFailureIsReported) {
  for (const char* terminal : terminals) {
    const fs::path bin = temp.path / terminal;
    fs::create_directories(bin);
    testing::fake_home::write_script(bin / terminal, "#!/bin/sh\nexit 230\n");
    path_env path(bin.string());
    for (bool installed : {true, false}) {
      if (installed) testing::fake_home::write_script(home.claude(), "#!/bin/sh\n");
      else fs::remove(home.claude());
      auto opened = open_sign_in_window(state, cli_agent::claude_code);
      ASSERT_FALSE(opened) << terminal << ", installed " << installed;
      EXPECT_EQ(opened.error(), std::string(installed ? "로그인" : "설치") + " 창을 못 열었어요: 터미널이 열리자마자 꺼졌어요 (코드 230)")
          << terminal << ", installed " << installed;
    }
    // One that hands its window to a server and ends well is a window.
    testing::fake_home::write_script(bin / terminal, "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(open_sign_in_window(state, cli_agent::claude_code)) << terminal;
  }
}

// In both languages: a missing Codex is installed in the window, a found one signs in there.
TEST_F(SignIn, WithoutAnyTerminalTheWindowFailsWithTheInstallOrSignInText) {
  path_env path((temp.path / "empty").string());
  const fs::path codex = home.codex();
  struct row {
    bool english, installed;
    const char* start;
  };
  const row rows[] = {{false, false, "설치 창을 못 열었어요: "}, {true, false, "Couldn't open the install window: "},
                      {false, true, "로그인 창을 못 열었어요: "}, {true, true, "Couldn't open the sign-in window: "}};
  for (const auto& r : rows) {
    ui_english = r.english;
    if (r.installed) testing::fake_home::write_script(codex, "#!/bin/sh\n");
    else fs::remove(codex);
    auto opened = open_sign_in_window(state, cli_agent::codex);
    ui_english = false;
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().starts_with(r.start)) << opened.error();
  }
}

}  // namespace
}  // namespace corvane
