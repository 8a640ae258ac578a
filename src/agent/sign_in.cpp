/*
 * Signs a command-line agent in through a generated shell script and tracks the probes that ask
 * whether it is signed in. open_sign_in_window looks the program up, lets that result choose
 * between a plain login and an install-then-login script, saves the script in the agent's own
 * folder and starts a terminal on it. The login's outcome is not seen here; check_sign_in has to
 * be called to learn it.
 */
#include "agent/sign_in.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <system_error>

#include "agent/provider.hpp"
#include "base/file_store.hpp"
#include "base/lang.hpp"
#include "platform/terminal.hpp"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Makes one literal shell word. Nothing is special inside single quotes except the quote itself,
// so each one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string sh_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The vendor's installer is fetched over HTTPS only and run only after the user has seen where
// it comes from and pressed Enter in the window.
constexpr std::string_view claude_installer = "https://claude.ai/install.sh";
constexpr std::string_view node_download = "https://nodejs.org/ko/download";

}  // namespace

std::atomic<int>& checks_of(AgentState& state, cli_agent agent) {
  return agent == cli_agent::codex ? state.codex_checks : state.cc_checks;
}

CliState check_sign_in(AgentState& state, cli_agent agent) {
  std::atomic<int>& checks = checks_of(state, agent);
  // Counted before the probe starts and uncounted by a destructor, so a probe that throws cannot
  // leave run_turn believing that a check is still running.
  ++checks;
  struct uncount {
    std::atomic<int>& checks;
    ~uncount() { --checks; }
  } counted{checks};
  return agent == cli_agent::codex ? probe_codex_status(state.codex_status, state.settings.env)
                                   : probe_claude_status(state.cc_status, state.settings.env);
}

std::string sign_in_script(cli_agent agent, const std::optional<fs::path>& program) {
  std::string s = "#!/bin/sh\n";
  const bool claude = agent == cli_agent::claude_code;
  if (program) {
    s += fmt::format("{} {}\n", sh_quote(program->string()), claude ? "auth login" : "login");
    return s;
  }
  if (claude) {
    s += "echo '[Corvane] Claude Code 설치 중... (1~2분)'\n";
    s += fmt::format("echo '[Corvane] {} 에서 설치 프로그램을 받아 실행해요. Enter를 누르면 시작해요.'\nread _\n", claude_installer);
    // The installer goes to a temporary file first and bash runs only if curl succeeded, so a
    // broken download is never executed halfway; -f turns an HTTP error page into a failure too.
    s += "installer=$(mktemp) && curl --proto '=https' --tlsv1.2 -fsSL " + sh_quote(claude_installer) +
         " -o \"$installer\" && bash \"$installer\"\nrm -f \"$installer\"\n";
    s += "echo '[Corvane] 브라우저에서 Claude 계정으로 로그인해 주세요'\n";
    s += "\"$HOME/.local/bin/claude\" auth login\n";
  } else {
    s += "if ! command -v npm >/dev/null 2>&1; then\n";
    s += "  echo '[Corvane] Codex를 깔려면 Node.js가 먼저 필요해요. 열리는 페이지에서 LTS를 깔고 다시 [연결하기]를 눌러 주세요'\n";
    // fmt turns the doubled braces into single ones. The exec replaces the script with a shell, so
    // without npm the install and login lines below are never reached.
    s += fmt::format("  xdg-open {} >/dev/null 2>&1\n  exec \"${{SHELL:-/bin/sh}}\"\nfi\n", sh_quote(node_download));
    s += "echo '[Corvane] Codex 설치 중... (1~2분)'\n";
    // A prefix under the home folder needs no root rights, and the login below calls that exact
    // path, so it works even when the folder is not on PATH.
    s += "npm install -g --prefix \"$HOME/.npm-global\" @openai/codex\n";
    s += "echo '[Corvane] 브라우저에서 ChatGPT 계정으로 로그인해 주세요'\n";
    s += "\"$HOME/.npm-global/bin/codex\" login\n";
  }
  s += "echo '[Corvane] 끝났어요. 이 창은 닫아도 돼요'\n";
  // The window stays open when the script ends, so its messages can be read.
  s += "exec \"${SHELL:-/bin/sh}\"\n";
  return s;
}

std::expected<void, std::string> open_sign_in_window(const AgentState& state, cli_agent agent) {
  const bool claude = agent == cli_agent::claude_code;
  auto program = claude ? find_claude_cli(state.settings.env) : find_codex_cli(state.settings.env);
  // Without the agent the window installs it first: a failure is the installation's.
  auto fail = [installing = !program](std::string reason) {
    return std::unexpected(fmt::format(
        fmt::runtime(installing ? ko_en("설치 창을 못 열었어요: {}", "Couldn't open the install window: {}")
                                : ko_en("로그인 창을 못 열었어요: {}", "Couldn't open the sign-in window: {}")),
        reason));
  };
  auto dir = agent_data_dir(state);
  if (!dir) return fail(std::string(ko_en("저장할 곳을 못 찾았어요", "Couldn't find where to save")));
  const fs::path folder = *dir / (claude ? "cc" : "codex");
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  ::chmod(folder.c_str(), 0700);
  // One script per agent folder, so opening one agent's window cannot overwrite the script the
  // other's is running.
  const fs::path script = folder / "sign-in.sh";
  file_store store(script);
  if (auto saved = store.save(sign_in_script(agent, program)); !saved) return fail(saved.error());
  if (::chmod(script.c_str(), 0700) != 0) return fail(std::error_code(errno, std::system_category()).message());
  if (auto opened = platform::open_terminal(script); !opened) return fail(opened.error());
  return {};
}

}  // namespace corvane
