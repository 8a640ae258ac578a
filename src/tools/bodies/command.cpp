#include "tools/bodies/command.hpp"

#include <fmt/format.h>

#include "tools/bodies/fs_util.hpp"
#include "base/utf8.hpp"
#include "platform/process.hpp"

namespace corvane {
namespace {

constexpr std::size_t stdout_cap = 16384;
constexpr std::size_t stderr_cap = 8192;
constexpr std::size_t text_cap = 8192;
constexpr std::string_view cut_note = "\n… (출력이 길어서 잘랐어요)";

// Standard output first, then standard error, never interleaved; cut on a character boundary.
std::string output_text(const platform::CapturedRun& run) {
  std::string text = utf8::lossy(run.out + run.err);
  if (text.size() > text_cap) {
    text.resize(utf8::prefix_bytes(text, text_cap).size());
    text += cut_note;
  }
  return text;
}

}  // namespace

CommandResult run_command_blocking(std::string_view command, std::chrono::milliseconds time_limit) {
  if (utf8::is_blank(command)) return {true, "실행할 명령이 비었어요."};
  if (holds_nul(command)) return {true, "실행하지 못했어요: " + errno_text(EINVAL)};

  platform::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", std::string(command)};
  options.utf8_locale = true;
  // The app may end while the command runs: then the rest of its line must not run, nor
  // anything it started go on alone.
  options.group_ends_with_app = true;
  platform::CaptureLimits limits;
  limits.stdout_cap = stdout_cap;
  limits.stderr_cap = stderr_cap;
  limits.time_limit = time_limit;
  auto run = platform::run_captured(std::move(options), limits);
  if (!run) return {true, "실행하지 못했어요: " + run.error()};

  std::string text = output_text(*run);
  if (!run->exit_code) return {true, "30초가 지나서 멈췄어요.\n" + text};
  if (*run->exit_code != 0) return {true, fmt::format("실패했어요 (코드 {}).\n{}", *run->exit_code, text)};
  if (utf8::is_blank(text)) return {false, "끝났어요 (출력 없음)."};
  return {false, std::move(text)};
}

}  // namespace corvane
