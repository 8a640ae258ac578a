// The command tool's approval decision (approval_for, as the executor asks it before a line runs)
// on lines a model writes at their longest: a shell line of many commands, interpreter code
// handed over in a here-document (commands held in names, files written), a makefile whose goal
// needs a long chain of prerequisites, a package.json script of many commands, and an install
// whose lifecycle scripts are as long. Each at 24 KiB and at eight times that (under the 256 KiB a
// script or makefile may hold before it asks unread), judged against real
// files in a scratch folder, alternating, 15 rounds; medians printed, then whether the goal held:
// the text eight times as long takes at most ten times as long (linear, with room for a busy
// machine; reading each part against every other takes 64 times).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/lang.hpp"
#include "bench/support/goal.hpp"
#include "tools/approvals.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSize = 24 * 1024;
constexpr std::size_t kGrowth = 8;
constexpr double kGrowthGoal = 10.0;

std::string repeated(std::size_t size, const auto& piece) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += piece(i);
  return text;
}

// Each shape writes what it needs under `folder` and answers the line to judge.
std::string shell_line(const fs::path&, std::size_t size) {
  return repeated(size, [](std::size_t i) { return fmt::format("printf '%s\\n' item{} | wc -c && ", i); }) + "true";
}

std::string interpreter_code(const fs::path& folder, std::size_t size) {
  return "cd '" + folder.string() + "' && python3 - <<'EOF'\nimport subprocess\n" +
         repeated(size, [](std::size_t i) {
           return fmt::format(
               "# step {0}: list the part and keep what it holds\n"
               "cmd{0} = ['ls', '-la', 'part{0}']\n"
               "result = subprocess.run(cmd{0}, capture_output=True, text=True)\n"
               "print(result.stdout.strip().splitlines()[:3])\n"
               "with open('report{0}.txt', 'w') as f:\n"
               "    f.write(result.stdout)\n",
               i);
         }) +
         "EOF\n";
}

std::string makefile_chain(const fs::path& folder, std::size_t size) {
  const fs::path dir = folder / fmt::format("make{}", size);
  fs::create_directories(dir);
  std::string text = "all: t0\n";
  for (std::size_t i = 0; text.size() < size; ++i) text += fmt::format("t{0}: t{1}\n\t@echo step {0}\n", i, i + 1);
  std::ofstream(dir / "Makefile") << text;
  return "make -C '" + dir.string() + "'";
}

std::string package_script(const fs::path& folder, std::size_t size, bool install) {
  const fs::path dir = folder / fmt::format("{}{}", install ? "install" : "script", size);
  fs::create_directories(dir);
  const std::string script = repeated(size, [](std::size_t i) { return fmt::format("echo step {} && ", i); }) + "true";
  nlohmann::json package = {{"name", "bench"}, {"scripts", {{install ? "postinstall" : "long", script}}}};
  std::ofstream(dir / "package.json") << package.dump();
  return "cd '" + dir.string() + "' && " + (install ? "npm ci" : "npm run long");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double judge_ms(const std::string& line) {
  const corvane::ToolCall call{"", "run_command", nlohmann::json{{"command", line}}};
  auto start = std::chrono::steady_clock::now();
  auto asked = corvane::approval_for(call, true);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (asked && asked->title.empty()) std::puts("");  // keeps the call from being dropped
  return ms;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/corvane-approval-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 2;
  const fs::path folder = pattern;
  corvane::ui_english = true;
  struct shape {
    const char* what;
    std::string (*make)(const fs::path&, std::size_t);
  };
  const shape shapes[] = {
      {"a shell line of many commands", shell_line},
      {"interpreter code holding commands in names", interpreter_code},
      {"a makefile's chain of prerequisites", makefile_chain},
      {"a package.json script of many commands", [](const fs::path& f, std::size_t s) { return package_script(f, s, false); }},
      {"an install's lifecycle script", [](const fs::path& f, std::size_t s) { return package_script(f, s, true); }},
  };
  fmt::print("goal: every line {}x as long judged within {:.1f}x the time (linear; reading each part against "
             "every other takes {}x)\n",
             kGrowth, kGrowthGoal, kGrowth * kGrowth);
  corvane::bench::goals goals;
  for (const shape& s : shapes) {
    const std::string line = s.make(folder, kSize), longer = s.make(folder, kGrowth * kSize);
    std::vector<double> short_ms, long_ms;
    for (int round = 0; round < 15; ++round) {
      short_ms.push_back(judge_ms(line));
      long_ms.push_back(judge_ms(longer));
    }
    const double a = median(short_ms), b = median(long_ms);
    const double growth = b / a;
    fmt::print("{}: {} KiB judged in {:.2f} ms (min {:.2f}, max {:.2f}), {} KiB in {:.2f} ms (min {:.2f}, max {:.2f})\n",
               s.what, kSize / 1024, a, *std::min_element(short_ms.begin(), short_ms.end()),
               *std::max_element(short_ms.begin(), short_ms.end()), kGrowth * kSize / 1024, b,
               *std::min_element(long_ms.begin(), long_ms.end()), *std::max_element(long_ms.begin(), long_ms.end()));
    goals.check(fmt::format("{}: {}x the text within {:.1f}x the time", s.what, kGrowth, kGrowthGoal),
                corvane::bench::times(growth), growth <= kGrowthGoal);
  }
  std::error_code error;
  fs::remove_all(folder, error);
  return goals.exit_status();
}
