#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

#include "bench/support/goal.hpp"
#include "framework/command_table.hpp"
#include "framework/testing.hpp"

namespace {

using nlohmann::json;
using namespace corvane::framework;

void check_hit_rect_args(benchmark::State& state) {
  command_table::entry spec{{optional(custom_arg("rect", [](const json& v) -> std::optional<std::string> {
                               if (v.is_object() || (v.is_array() && v.size() == 4)) return std::nullopt;
                               return "expected struct Rect";
                             }))},
                            {},
                            {}};
  json args = json::parse(R"({"rect":{"x":12.5,"y":0,"w":310,"h":48}})");
  for (auto _ : state) benchmark::DoNotOptimize(command_table::check_args("set_hit_rect", spec, args));
}
BENCHMARK(check_hit_rect_args);

// A reply the size of a long streamed answer, non-ASCII throughout.
void reply_script(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += "화면에 보이는 표를 정리했어요. ";
  json message = {{"kind", "reply"}, {"id", 42}, {"ok", true}, {"value", text}};
  for (auto _ : state) benchmark::DoNotOptimize(testing::page_call_text(message));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(reply_script)->Arg(64)->Arg(16 * 1024);

// The usual table, with each benchmark's CPU time per call kept for the goals: on a loaded machine
// the wall time per call grows with every other process, the CPU time barely.
class kept_times : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration)
        ns_[run.benchmark_name()] = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::optional<double> ns(const std::string& name) const {
    auto at = ns_.find(name);
    return at == ns_.end() ? std::nullopt : std::optional(at->second);
  }

 private:
  std::map<std::string, double> ns_;
};

// CPU time per call, in this bench's own process (no floor: the figures are absolute).
struct goal_row {
  const char* name;
  const char* aim;
  double most_ns;
};
constexpr goal_row bridge_goals[] = {
    {"check_hit_rect_args", "checking set_hit_rect's arguments takes at most 100 ns of CPU a call", 100},
    {"reply_script/16384", "a 16 KiB reply's script is written in at most 1,000,000 ns of CPU", 1e6},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kept_times reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  corvane::bench::goals goals;
  for (const auto& row : bridge_goals) {
    if (auto ns = reporter.ns(row.name))
      goals.check(row.aim, std::to_string(static_cast<long long>(*ns)) + " ns", *ns <= row.most_ns);
    else
      goals.not_measured(row.aim, "not run (left out by a filter?)");
  }
  return goals.exit_status();
}
