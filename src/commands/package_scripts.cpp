#include <algorithm>

#include <nlohmann/json.hpp>

#include "commands/task_runners.hpp"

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

std::optional<std::vector<std::string>> workspace_patterns(std::string_view package_json) {
  using nlohmann::json;
  json package = json::parse(package_json, nullptr, false);
  if (package.is_discarded() || !package.is_object()) return std::nullopt;
  json members = package.value("workspaces", json::array());
  if (members.is_object()) members = members.value("packages", json::array());
  if (!members.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& m : members) {
    if (!m.is_string()) return std::nullopt;
    out.push_back(m.get<std::string>());
  }
  return out;
}

namespace {

// The first character at or past `at` that is neither blank nor inside a comment.
std::size_t next_significant(std::string_view text, std::size_t at) {
  constexpr auto npos = std::string_view::npos;
  while (at < text.size()) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == npos || text[at] != '/' || at + 1 >= text.size()) return at;
    if (text[at + 1] == '/') {
      at = text.find('\n', at);
    } else if (text[at + 1] == '*') {
      at = text.find("*/", at + 2);
      if (at != npos) at += 2;
    } else {
      return at;
    }
    if (at == npos) return npos;
  }
  return npos;
}

// JSON with comments and trailing commas, as deno reads its configuration: the commas dropped
// (outside strings) so the JSON reader, told to skip comments, takes the rest.
std::string without_trailing_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      // A comment is kept whole (the reader skips it); a comma inside it is no JSON's.
      const bool line = text[i + 1] == '/';
      std::size_t end = line ? text.find('\n', i) : text.find("*/", i + 2);
      end = end == std::string_view::npos ? text.size() : end + (line ? 0 : 2);
      out += text.substr(i, end - i);
      i = end - 1;
      continue;
    }
    if (c == ',') {
      const std::size_t next = next_significant(text, i + 1);
      if (next != std::string_view::npos && (text[next] == '}' || text[next] == ']')) continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

lines deno_task_lines(std::string_view config, const task_request& request, bool& has_task) {
  using nlohmann::json;
  has_task = false;
  json root = json::parse(without_trailing_commas(config), nullptr, false, true);
  if (root.is_discarded() || !root.is_object() || request.goals.size() != 1) return std::nullopt;
  json tasks = root.value("tasks", json::object());
  if (!tasks.is_object()) return std::nullopt;
  has_task = tasks.contains(request.goals.front());
  std::vector<std::string> out;
  std::vector<std::string> visiting;
  // A task's dependencies run before it, each once; a circle is deno's error, not a run.
  constexpr std::size_t kDeepest = 16;
  std::vector<std::string> done;
  auto add = [&](auto& self, const std::string& name, bool own) -> bool {
    if (std::find(done.begin(), done.end(), name) != done.end()) return true;
    if (std::find(visiting.begin(), visiting.end(), name) != visiting.end() || visiting.size() > kDeepest ||
        !tasks.contains(name))
      return false;
    const json& task = tasks[name];
    std::optional<std::string> command;
    if (task.is_string()) {
      command = task.get<std::string>();
    } else if (task.is_object()) {
      if (task.contains("command")) {
        if (!task["command"].is_string()) return false;
        command = task["command"].get<std::string>();
      }
      const json deps = task.value("dependencies", json::array());
      if (!deps.is_array()) return false;
      visiting.push_back(name);
      for (const auto& dep : deps)
        if (!dep.is_string() || !self(self, dep.get<std::string>(), false)) return false;
      visiting.pop_back();
    } else {
      return false;
    }
    if (command) {
      std::string line = *command;
      if (own)
        for (const auto& w : request.passed) line += " " + quoted(w);
      out.push_back(std::move(line));
    }
    done.push_back(name);
    return true;
  };
  if (!has_task) return out;
  if (!add(add, request.goals.front(), true)) return std::nullopt;
  return out;
}

std::string code_file_line(const task_request& request) {
  std::string line = "node " + (request.code_file ? quoted(*request.code_file) : std::string("\"$v\""));
  for (const auto& w : request.passed) line += " " + quoted(w);
  return line;
}

}  // namespace corvane::task_runners
