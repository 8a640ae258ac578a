#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
