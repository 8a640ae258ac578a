// The cost of redact_secrets on log-like text, next to a plain copy of the same text and to the
// earlier filter that looked for the key prefix alone (a substring search and one buffer), and on
// texts made to defeat it: each of those at 64 KiB and at eight times that. All three run in one process on the same texts, alternating, 31
// rounds; medians and ratios printed, then whether the goal held.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iterator>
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
    if (!with_keys || i % 12 != 11) continue;
    // The secrets the log meets, in turn: the vendor's key, another vendor's key in Codex's error
    // output, a key wrapped onto an indented line, a token handed over in the environment.
    switch (i / 12 % 4) {
      case 0: text += "[corvane] key check failed for sk-ant-api03-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789\n"; break;
      case 1: text += "[corvane] codex: Incorrect API key provided: sk-proj-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789\n"; break;
      case 2: text += "[corvane] api: 401 for sk-ant-api03-AbCdEfGhIjKlMn\n        OpQrStUvWxYz0123456789\n"; break;
      default: text += "[corvane] claude: env ANTHROPIC_AUTH_TOKEN=AbCdEfGhIjKlMnOpQrStUvWxYz0123456789 set\n"; break;
    }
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
std::string token_heads(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "eyJ";
  return text;
}

// Near misses of the other shapes, each looked at from its anchor: "sk-" one character short of
// a key, a name ending in "_token" with no value, a key prefix cut by a line break and a long
// indentation, then no key.
std::string near_misses(std::size_t size) {
  std::string text;
  while (text.size() < size) text += " sk-AbCdEfGhIjKlMnOpQrS ACCESS_TOKEN \"\" s\n                k-an x";
  return text;
}

// Names chained into one long value, each looked at from its own anchor: "a_token=b_token=…" (a
// value that runs to the end of the text from every name), "x-api-key=x-api-key=…" and
// "sk-sk-sk-…" (a body that runs to the end from every "sk-").
std::string chained_names(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text += i % 3 == 0 ? "a_token=" : i % 3 == 1 ? "X-Api-Key=" : "sk-";
  return text;
}

std::string chained_tokens(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "access_token=";
  return text;
}

// The goal: on log text, at most kLogGoal times the prefix-only filter (one pass either way, the
// other shapes looked at only from their rare anchor bytes); on the texts made to defeat it, a
// text eight times as long taking at most kGrowthGoal times as long: linear (8x) with room for a
// busy machine, far from the 64x of a filter that reads ahead from every start. Both are ratios
// within one run.
constexpr double kLogGoal = 2.0;
constexpr std::size_t kGrowth = 8;
constexpr double kGrowthGoal = 10.0;

int main() {
  bool held = true;
  fmt::print("goal: log text within {:.1f}x the prefix-only filter's time; every text made to defeat it {}x as long "
             "within {:.1f}x the time (linear; reading ahead from every start takes {}x)\n",
             kLogGoal, kGrowth, kGrowthGoal, kGrowth * kGrowth);
  struct adversary {
    const char* what;
    std::string (*make)(std::size_t);
  };
  const adversary adversaries[] = {{"unfinished web-token heads", token_heads},
                                   {"near misses of the other shapes", near_misses},
                                   {"chained _token= names", chained_tokens},
                                   {"chained _token=, x-api-key= and sk- names", chained_names}};
  constexpr std::size_t kinds = 2 + std::size(adversaries);
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    const adversary* bad = kind < 2 ? nullptr : &adversaries[kind - 2];
    const std::string text = bad ? bad->make(64 * 1024) : log_text(kind == 1);
    const std::string longer = bad ? bad->make(kGrowth * 64 * 1024) : std::string();
    const std::string what = bad ? fmt::format("of {}", bad->what)
                                 : kind == 0 ? "of log text without secrets" : "of log text with a secret every 12 lines";
    std::vector<double> copy, before, now, now_longer;
    for (int round = 0; round < 31; ++round) {
      copy.push_back(ns_per_byte(plain_copy, text));
      before.push_back(ns_per_byte(prefix_only, text));
      now.push_back(ns_per_byte(corvane::redact_secrets, text));
      if (!longer.empty()) now_longer.push_back(ns_per_byte(corvane::redact_secrets, longer));
    }
    double c = median(copy), b = median(before), n = median(now);
    fmt::print("{} KiB {}: copy {:.3f} ns/B, prefix-only filter {:.3f} ns/B, redact_secrets {:.3f} ns/B "
               "({:.2f}x the prefix-only filter, {:.2f}x a copy)",
               text.size() / 1024, what, c, b, n, n / b, n / c);
    if (!bad) {
      fmt::print("\n");
      held = held && n / b <= kLogGoal;
    } else {
      const double growth = median(now_longer) * static_cast<double>(longer.size()) / (n * static_cast<double>(text.size()));
      fmt::print("; {} KiB of it ({}x the text) took {:.2f}x the time\n", longer.size() / 1024, kGrowth, growth);
      held = held && growth <= kGrowthGoal;
    }
  }
  fmt::print("goal {}\n", held ? "held" : "missed");
}
