#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "services/http/http_get.hpp"
#include "tool_list.hpp"
#include "tools/mcp/mcp.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/role.hpp"
#include "base/startup_trace.hpp"
#include "base/version.hpp"
#include "platform/desktop_escape.hpp"
#include "platform/single_instance.hpp"
#include "shell/module/app_entry.hpp"

namespace {

// The desktop app lives in corvane-app.so beside the executable, loaded only for the app role,
// and only once this launch is the one running instance: a second launch hands over to the
// running app without loading GTK and WebKit, which took it some 200 ms while the keys the
// user already typed went to the window that had the keyboard.
int run_desktop_app(std::vector<std::string_view> args) {
  auto claimed = corvane::platform::claim_instance(corvane::app_identifier,
                                                   corvane::platform::this_launch({args.begin() + 1, args.end()}));
  if (!claimed) {
    corvane::log_fixed("Corvane를 시작하지 못했어요: " + claimed.error());
    return 1;
  }
  if (std::holds_alternative<corvane::platform::handed_over>(*claimed)) return 0;
  // get_if, not get: the throwing form would make the executable export std::exception's vtable,
  // which the app module must bind to its own C++ runtime for.
  auto& claim = *std::get_if<corvane::platform::instance_claim>(&*claimed);
  corvane::startup_mark("single instance claimed");
  auto self = corvane::own_executable();
  if (!self) {
    corvane::log_fixed("Corvane를 시작하지 못했어요: " + self.error().message());
    return 1;
  }
  auto module = (self->parent_path() / "corvane-app.so").string();
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    corvane::log_fixed(std::string("Corvane를 시작하지 못했어요: ") + ::dlerror());
    return 1;
  }
  corvane::startup_mark("app module loaded");
  auto run = reinterpret_cast<corvane_run_app_fn>(::dlsym(handle, corvane_run_app_symbol));
  if (run == nullptr) {
    corvane::log_fixed(std::string("Corvane를 시작하지 못했어요: ") + ::dlerror());
    return 1;
  }
  // The module owns the descriptors from here on; the path is copied before the call returns.
  const std::string socket_path = claim.socket_path().string();
  const corvane_claimed_instance handed{claim.lock_fd(), claim.listen_fd(), socket_path.c_str()};
  claim.release();
  return run(&handed);
}

// sway's binding for Escape runs this while a confirmation waits folded. It never starts the
// app: with none running, the binding was left behind by one that died, and goes.
int answer_no() {
  auto handed = corvane::platform::hand_over_if_running(corvane::app_identifier,
                                                       corvane::platform::this_launch({"--answer-no"}));
  if (handed && !*handed) corvane::platform::sway::release_escape_left_behind();
  return 0;
}

bool korean_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return std::string_view(value).starts_with("ko");
  return false;
}

// Written to the descriptor: naming stdout would make the executable export it (see above).
void print_out(std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, text.data(), text.size());
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

int print_help() {
  print_out(korean_locale()
                 ? "사용법: corvane [--version | --help]\n"
                   "화면 위쪽 가장자리의 섬에서 화면에 있는 것을 AI에게 물어요. 이미 켜져 있으면 섬을 열거나 접어요.\n"
                 : "Usage: corvane [--version | --help]\n"
                   "Ask an AI about what is on the screen from the island at its top edge. When Corvane already runs, "
                   "this opens or folds the island.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  corvane::startup_mark("main");
  // A peer that hangs up mid-write must never end the process; writes report EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit (ulimit -f) then fails with EFBIG and the store keeps its
  // old file, instead of the process ending mid-save.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> args(argv, argv + argc);
  if (args.empty()) args.emplace_back("corvane");
  auto chosen = corvane::choose_role(args);
  if (auto* mcp = std::get_if<corvane::mcp_role>(&chosen)) return corvane::run_mcp_server(mcp->pipe_name, corvane::prebuilt_tool_list);
  if (std::holds_alternative<corvane::http_get_role>(chosen)) return corvane::http::serve_helper_get();
  if (std::holds_alternative<corvane::version_role>(chosen)) {
    print_out("Corvane " + std::string(corvane::program_version) + "\n");
    return 0;
  }
  if (std::holds_alternative<corvane::help_role>(chosen)) return print_help();
  if (std::holds_alternative<corvane::answer_no_role>(chosen)) return answer_no();
  return run_desktop_app(std::move(args));
}
