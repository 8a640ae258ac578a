#include "agent/claude_code/child.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>
#include <system_error>

#include "agent/claude_code/protocol.hpp"
#include "agent/system_prompt.hpp"
#include "base/file_store.hpp"
#include "base/lang.hpp"

namespace corvane {

namespace fs = std::filesystem;

CcChild::CcChild(platform::child_process p, asio::posix::stream_descriptor in, asio::posix::stream_descriptor out,
                 std::string m)
    : process(std::move(p)),
      input(std::move(in)),
      output(std::move(out)),
      last_used(std::chrono::steady_clock::now()),
      model(std::move(m)) {}

CcChild::~CcChild() {
  process.kill_group();
  process.wait();
}

namespace {

// Our own files in a folder only the user may enter; written whole so a child never reads half.
std::expected<void, std::string> write_private(const fs::path& path, std::string_view bytes) {
  file_store store(path);
  return store.save(bytes);
}

}  // namespace

std::expected<std::unique_ptr<CcChild>, CliFailure> start_cc_child(const asio::any_io_executor& executor,
                                                                   const cc_start& start) {
  auto spawn_failure = [](std::string text) { return std::unexpected(CliFailure{CliFailure::Kind::Spawn, std::move(text)}); };
  if (start.work_dir.empty()) return spawn_failure(std::string(ko_en("저장할 곳을 못 찾았어요", "Couldn't find where to save")));
  // The prompt and the tool server's entry are ours alone: nobody else may read or swap them.
  if (auto folder = prepare_work_folder(start.work_dir); !folder) return std::unexpected(std::move(folder.error()));
  const fs::path prompt = start.work_dir / "prompt.md";
  const fs::path mcp = start.work_dir / "mcp.json";
  // A file that cannot be written is shown as its store words it (which file, why), no plan problem.
  auto write_failure = [](std::string text) { return std::unexpected(CliFailure{CliFailure::Kind::Other, std::move(text)}); };
  if (auto w = write_private(prompt, claude_code_prompt()); !w) return write_failure(w.error());
  if (start.tool_server.empty()) return spawn_failure("no executable path");
  if (auto w = write_private(mcp, claude_code::mcp_config(start.tool_server, start.pipe_name)); !w)
    return write_failure(w.error());

  platform::SpawnOptions options;
  options.argv = cli_command(start.program);
  std::uint32_t max_turns = start.model == claude_code::deep_model ? claude_code::deep_max_turns : claude_code::quick_max_turns;
  for (auto& a : claude_code::claude_args(start.model, mcp, prompt, max_turns)) options.argv.push_back(std::move(a));
  options.working_dir = start.work_dir.string();
  options.pipe_stdin = true;
  options.pipe_stdout = true;
  options.pipe_stderr = false;
  options.end_with_parent = true;  // started on the runtime, whose threads last as long as the app
  auto child = platform::spawn(options);
  if (!child)
    return spawn_failure(fmt::format(fmt::runtime(ko_en("Claude Code를 켜지 못했어요: {}", "Couldn't start Claude Code: {}")),
                                     child.error()));
  if (!child->stdin_pipe()) return spawn_failure("입력 연결 실패");
  if (!child->stdout_pipe()) return spawn_failure("출력 연결 실패");
  asio::posix::stream_descriptor in(executor, child->stdin_pipe().release());
  asio::posix::stream_descriptor out(executor, child->stdout_pipe().release());
  return std::make_unique<CcChild>(std::move(*child), std::move(in), std::move(out), start.model);
}

asio::awaitable<bool> write_line(CcChild& child, std::string line) {
  asio::error_code error;
  co_await asio::async_write(child.input, asio::buffer(line), asio::redirect_error(asio::use_awaitable, error));
  co_return !error;
}

}  // namespace corvane
