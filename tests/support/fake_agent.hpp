#pragma once
// What the fake agents share: the scenario file that their wrapper script names with
// "--scenario FILE" ahead of the agent's own arguments, the log beside it ("<scenario>.log", one
// JSON line per entry, from every process of the scenario), the count of questions across those
// processes, and the JSON lines they answer with.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fake_agent {

inline std::string scenario_path;

// Takes "--scenario FILE" off the front of args and reads the scenario; none when args do not
// start with it.
inline std::optional<nlohmann::json> read_scenario(std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != "--scenario") return std::nullopt;
  scenario_path = args[1];
  args.erase(args.begin(), args.begin() + 2);
  return nlohmann::json::parse(std::ifstream(scenario_path));
}

inline void log(const nlohmann::json& entry) {
  std::ofstream(scenario_path + ".log", std::ios::app) << entry.dump() << "\n";
}

// The question's number (from 0) across every process of this scenario.
inline int next_number() {
  const std::string path = scenario_path + ".count";
  int n = 0;
  std::ifstream(path) >> n;
  std::ofstream(path) << n + 1;
  return n;
}

inline void out(const nlohmann::json& line) { std::cout << line.dump() << "\n" << std::flush; }

}  // namespace fake_agent
