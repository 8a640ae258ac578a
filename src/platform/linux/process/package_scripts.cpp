#include <nlohmann/json.hpp>

#include "platform/task_runners.hpp"

// The scripts of a package.json that npm, yarn and pnpm run: each a line for /bin/sh -c in the
// package's folder, the named one between its "pre" and "post" scripts.

namespace corvane::task_runners {
namespace {

// A word handed on to the script as the shell would see it there: a literal one in single quotes;
// one whose value only the line knows keeps its expansions, so it stays unknown there too.
std::string quoted(const shell_words::word& w) {
  std::string out;
  if (w.expands) {
    out = "\"";
    for (char c : w.text) {
      if (c == '"' || c == '\\' || c == '`') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  out = "'";
  for (char c : w.text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

lines script_lines(std::string_view package_json, const task_request& request, const file_check& file_there) {
  using nlohmann::json;
  json package = json::parse(package_json, nullptr, false);
  if (package.is_discarded() || !package.is_object() || request.goals.size() > 1 ||
      (request.goals.empty() && request.lifecycle.empty()))
    return std::nullopt;
  json scripts = package.value("scripts", json::object());
  if (!scripts.is_object()) return std::nullopt;
  for (const auto& [name, text] : scripts.items())
    if (!text.is_string()) return std::nullopt;
  auto script = [&](const std::string& name) -> std::optional<std::string> {
    if (!scripts.contains(name)) return std::nullopt;
    return scripts[name].get<std::string>();
  };

  std::string passed;
  for (const auto& w : request.passed) passed += " " + quoted(w);
  std::vector<std::string> out;
  for (const auto& name : request.lifecycle)
    if (auto line = script(name)) out.push_back(*line);
  if (request.goals.empty()) return out;
  const std::string& goal = request.goals.front();
  // One script with the lifecycle around it; false when the package has no such script.
  auto run = [&](const std::string& name, std::string_view args) {
    auto main = script(name);
    if (!main) return false;
    if (auto pre = script("pre" + name)) out.push_back(*pre);
    out.push_back(*main + std::string(args));
    if (auto post = script("post" + name)) out.push_back(*post);
    return true;
  };
  if (run(goal, passed)) return out;
  // What the package managers do without the script: npm start runs server.js, npm restart
  // stops and starts; yarn and pnpm run the program of that name.
  if (goal == "start" && file_there("server.js")) {
    out.push_back("node server.js" + passed);
  } else if (goal == "restart") {
    run("stop", "");
    run("start", "");
  } else if (request.falls_back_to_program) {
    out.push_back(quoted(shell_words::word{goal}) + passed);
  }
  return out;
}

std::string code_file_line(const task_request& request) {
  std::string line = "node " + (request.code_file ? quoted(*request.code_file) : std::string("\"$v\""));
  for (const auto& w : request.passed) line += " " + quoted(w);
  return line;
}

}  // namespace corvane::task_runners
