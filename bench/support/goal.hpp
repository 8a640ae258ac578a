#pragma once
// What a bench aims for, said beside what it measured: one line per goal ending in "goal held"
// or "goal missed", and an exit status of 1 once any goal was missed, so that scripts/bench
// names the bench. A goal is stated as the very figure it is checked on (a ratio of medians
// against a floor, a time), never as a rounder number than the check.
#include <cstdio>
#include <string>

namespace corvane::bench {

// A ratio of medians and a time, the way the goal lines print them.
inline std::string times(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  return text;
}
inline std::string millis(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

class goals {
 public:
  // aim: what must hold ("median wall time at most 1.20× the C stub's"); seen: the figure.
  bool check(const std::string& aim, const std::string& seen, bool held) {
    std::printf("    goal: %s; measured %s: %s\n", aim.c_str(), seen.c_str(), held ? "goal held" : "goal missed");
    std::fflush(stdout);
    missed_ += held ? 0 : 1;
    return held;
  }
  // A goal that could not be measured (a side failed to run) counts as missed.
  void not_measured(const std::string& aim, const std::string& why) {
    std::printf("    goal: %s; not measured (%s): goal missed\n", aim.c_str(), why.c_str());
    std::fflush(stdout);
    ++missed_;
  }
  int exit_status() const { return missed_ == 0 ? 0 : 1; }

 private:
  int missed_ = 0;
};

}  // namespace corvane::bench
