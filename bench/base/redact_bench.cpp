// The cost of redact_secrets on log-like text, next to a plain copy of the same text and to the
// earlier filter that looked for the key prefix alone (a substring search and one buffer). All
// three run in one process on the same texts, alternating, 31 rounds; medians and ratios printed.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

#include "base/redact.hpp"

namespace {

using corvane::api_key_prefix;

// The filter as it was before it learnt the other secret shapes: the baseline of the cost.
std::string prefix_only(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    std::size_t hit = text.find(api_key_prefix, at);
    if (hit == std::string_view::npos) return out.append(text.substr(at));
    out.append(text.substr(at, hit - at)).append(api_key_prefix).append("***");
    at = hit + api_key_prefix.size();
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '-' || text[at] == '_'))
      ++at;
  }
}

std::string plain_copy(std::string_view text) { return std::string(text); }

// Lines as the app logs them: English, Korean, JSON of events, paths, HTTP status texts.
std::string log_text(bool with_keys) {
  const std::vector<std::string_view> lines = {
      "[corvane] claude: session started, model sonnet, effort medium, tools 23\n",
      "[corvane] 할 일을 저장하지 못했어요: 디스크가 가득 찼어요 (/home/user/.local/share/kr.corvane.app)\n",
      "[corvane] api: 429 rate_limit_error {\"type\":\"error\",\"error\":{\"message\":\"Number of request tokens exceeded\"}}\n",
      "[corvane] pipe: tools/call list_dir {\"path\":\"/home/user/Documents/reports/2026\"} took 12 ms\n",
      "[corvane] media: player spotify paused; the next state change is expected when the user presses play again\n",
      "[corvane] codex: event item.completed {\"id\":\"item_3\",\"type\":\"agent_message\",\"text\":\"네, 바로 보여 드릴게요.\"}\n",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < 64 * 1024; ++i) {
    text += lines[i % lines.size()];
    if (with_keys && i % 12 == 11) text += "[corvane] key check failed for sk-ant-api03-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789\n";
  }
  return text;
}

template <class F>
double ns_per_byte(F filter, const std::string& text) {
  constexpr int calls = 20;
  std::size_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) sink += filter(text).size();
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (sink == 0) std::puts("");  // keeps the calls from being dropped
  return ns / calls / static_cast<double>(text.size());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// The worst text for a filter that scans ahead from every possible start: web-token heads that
// never finish ("eyJeyJeyJ…" with no dot).
std::string token_heads() {
  std::string text;
  while (text.size() < 64 * 1024) text += "eyJ";
  return text;
}

int main() {
  for (int kind : {0, 1, 2}) {
    const std::string text = kind == 2 ? token_heads() : log_text(kind == 1);
    const char* what = kind == 0 ? "of log text without secrets" : kind == 1 ? "of log text with a key every 12 lines"
                                                                             : "of unfinished web-token heads";
    std::vector<double> copy, before, now;
    for (int round = 0; round < 31; ++round) {
      copy.push_back(ns_per_byte(plain_copy, text));
      before.push_back(ns_per_byte(prefix_only, text));
      now.push_back(ns_per_byte(corvane::redact_secrets, text));
    }
    double c = median(copy), b = median(before), n = median(now);
    fmt::print("{} KiB {}: copy {:.3f} ns/B, prefix-only filter {:.3f} ns/B, redact_secrets {:.3f} ns/B "
               "({:.2f}x the prefix-only filter, {:.2f}x a copy)\n",
               text.size() / 1024, what, c, b, n, n / b, n / c);
  }
}
