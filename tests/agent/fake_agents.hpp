#pragma once
// Puts the fake Claude Code or the fake Codex where the finders look: a HOME of the test's own
// with ~/.local/bin/claude or ~/.local/bin/codex, a wrapper that starts the fake with its scenario.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "agent/login.hpp"

namespace corvane::testing {

// Running and not a zombie waiting to be reaped by whoever inherited it.
inline bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

struct fake_home {
  std::filesystem::path home;
  std::filesystem::path scenario;
  std::map<std::string, std::string> vars;

  explicit fake_home(const std::filesystem::path& root) : home(root / "home"), scenario(root / "scenario.json") {
    std::filesystem::create_directories(home / ".local" / "bin");
    vars["HOME"] = home.string();
    vars["PATH"] = "/usr/bin:/bin";
  }
  std::filesystem::path claude() const { return home / ".local" / "bin" / "claude"; }

  // Written whole under another name and moved into place, through a descriptor no child
  // inherits: a child forked meanwhile by a sign-in probe of the app must not hold the script
  // open for writing, or running it fails ("text file busy"), nor run it half written.
  static void write_script(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path part = path.string() + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0) throw std::runtime_error("cannot write " + part.string());
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!whole) throw std::runtime_error("cannot write " + part.string());
    std::filesystem::rename(part, path);
  }
  void install_claude(const nlohmann::json& scenario_json) {
    std::ofstream(scenario) << scenario_json.dump();
    write_script(claude(), "#!/bin/sh\nexec '" CORVANE_BINARY_DIR "/fake_claude' --scenario '" + scenario.string() + "' \"$@\"\n");
  }
  std::filesystem::path codex() const { return home / ".local" / "bin" / "codex"; }
  std::filesystem::path codex_home() const { return home / ".codex"; }
  // The fake Codex, with CODEX_HOME (where it writes its session logs) set as the app's would be.
  void install_codex(const nlohmann::json& scenario_json) {
    std::ofstream(scenario) << scenario_json.dump();
    vars["CODEX_HOME"] = codex_home().string();
    write_script(codex(), "#!/bin/sh\nCODEX_HOME='" + codex_home().string() + "' exec '" CORVANE_BINARY_DIR
                          "/fake_codex' --scenario '" + scenario.string() + "' \"$@\"\n");
  }
  env_reader env() const {
    return [vars = vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  // Every JSON line the fake wrote to its log.
  std::vector<nlohmann::json> log() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(scenario.string() + ".log");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
};

}  // namespace corvane::testing
