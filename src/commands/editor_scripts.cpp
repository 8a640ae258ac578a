#include "commands/editor_scripts.hpp"

#include <algorithm>
#include <array>
#include <vector>

// Line editors change a file only by writing their buffer back or through the shell commands
// they run; a script whose commands only print, move about and quit leaves every file as it was.

namespace corvane::command_danger {
namespace {

using shell_words::word;

enum class dialect { ed, ex };

struct editor_row {
  std::string_view program;
  dialect kind;
  bool ex_mode;  // reads its commands from input (ex; vim only with -e or -E)
};

constexpr auto kEditors = std::to_array<editor_row>({
    {"ed", dialect::ed, true},
    {"red", dialect::ed, true},
    {"ex", dialect::ex, true},
    {"vi", dialect::ex, false},
    {"vim", dialect::ex, false},
    {"nvim", dialect::ex, false},
});

// ed's options that change nothing it does to files, and the one taking a value.
constexpr auto kEdFlags = std::to_array<std::string_view>(
    {"-s", "-G", "-l", "-r", "-v", "-E", "--quiet", "--silent", "--loose-exit-status", "--restricted", "--verbose",
     "--extended-regexp", "--traditional"});

// ex and vim: option letters without a value that change nothing written, those taking one
// (a vimrc, a terminal name), and long options alike. -S (a script to source), -i (a viminfo
// file written on leaving) and -w, -W (a file of the typed keys) are none of them.
constexpr std::string_view kExFlagLetters = "nNRXZmMblCdyAHFg";
constexpr std::string_view kExValueLetters = "uUTr";
constexpr auto kExLongFlags = std::to_array<std::string_view>({"--noplugin", "--clean", "--not-a-term", "--headless"});
// ex commands that print, move about or quit, by the names vim accepts for them.
constexpr auto kExReading = std::to_array<std::string_view>(
    {"", "p", "pr", "pri", "prin", "print", "P", "Print", "nu", "num", "numb", "numbe", "number", "l", "li", "lis",
     "list", "z", "se", "set", "q", "qu", "qui", "quit", "qa", "qal", "qall", "quita", "quitall", "cq", "cquit",
     "ju", "jumps"});
constexpr auto kExQuits = std::to_array<std::string_view>(
    {"q", "qu", "qui", "quit", "qa", "qal", "qall", "quita", "quitall", "cq", "cquit"});

bool contains(auto list, std::string_view name) { return std::find(list.begin(), list.end(), name) != list.end(); }

// The command after its address: line numbers, ".", "$", "%", marks, offsets and /patterns/.
std::string_view past_address(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (std::string_view("0123456789.$,;%+-^<> \t:").find(c) != std::string_view::npos) {
      ++i;
    } else if (c == '\'' && i + 1 < line.size()) {
      i += 2;
    } else if (c == '/' || c == '?') {
      ++i;
      while (i < line.size() && line[i] != c) i += line[i] == '\\' ? 2 : 1;
      if (i < line.size()) ++i;
    } else {
      break;
    }
  }
  return line.substr(std::min(i, line.size()));
}

std::vector<std::string_view> lines_of(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = std::min(text.find(separator, at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// ed writes with w, W (and wq) and runs the shell with "!" (also in "r !cmd", "e !cmd"); G and V
// read more commands from input. Text after a, i and c is the buffer's, up to a line ".".
bool ed_script_reads(std::string_view script) {
  bool text = false;
  for (std::string_view line : lines_of(script, '\n')) {
    if (text) {
      text = line != ".";
      continue;
    }
    if (line.find('!') != std::string_view::npos) return false;
    std::string_view command = past_address(line);
    if (command.empty()) continue;
    char c = command[0];
    if (c == 'a' || c == 'i' || c == 'c') {
      text = true;
    } else if (c == 'g' || c == 'v') {
      if (command.size() < 2) return false;
      std::size_t close = command.find(command[1], 2);
      if (close == std::string_view::npos) continue;
      if (command.substr(close + 1).find_first_of("wW") != std::string_view::npos) return false;
    } else if (std::string_view("dehHjklmnpPqQrstuxyz=fE").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// One ex command: what it is called, "!" after it (q!) and its arguments; false when it is none
// of the reading ones.
bool ex_command_reads(std::string_view command, bool& quits) {
  command = past_address(command);
  std::size_t name_end = 0;
  while (name_end < command.size() && ((command[name_end] >= 'a' && command[name_end] <= 'z') ||
                                       (command[name_end] >= 'A' && command[name_end] <= 'Z')))
    ++name_end;
  std::string_view name = command.substr(0, name_end);
  std::string_view rest = command.substr(name_end);
  if (name.empty() && (rest.starts_with('#') || rest.starts_with('='))) return true;
  if (name == "g" || name == "global" || name == "v" || name == "vglobal") {
    if (rest.starts_with('!')) rest.remove_prefix(1);
    if (rest.empty()) return false;
    std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) return true;  // a pattern alone prints its lines
    bool inner_quits = false;
    return ex_command_reads(rest.substr(close + 1), inner_quits);
  }
  // "!" right after the name forces it (q!); anywhere else it runs the shell (":!cmd", "%!sort").
  if (rest.starts_with('!')) {
    if (!contains(kExQuits, name)) return false;
    rest.remove_prefix(1);
  }
  if (rest.find('!') != std::string_view::npos || !contains(kExReading, name)) return false;
  quits = contains(kExQuits, name);
  return true;
}

bool ex_script_reads(const std::vector<std::string>& commands, bool& quits) {
  for (const auto& given : commands)
    for (std::string_view line : lines_of(given, '\n'))
      for (std::string_view command : lines_of(line, '|')) {
        quits = false;
        if (!ex_command_reads(command, quits)) return false;
      }
  return true;
}

bool ed_only_reads(const program_runs::program_run& run) {
  for (std::size_t i = 0; i < run.args.size(); ++i) {
    std::string_view t = run.args[i].text;
    if (t.size() < 2 || t[0] != '-') continue;
    if (t == "-p" || t == "--prompt") ++i;
    else if (!t.starts_with("--prompt=") && !contains(kEdFlags, t)) return false;
  }
  return run.input && ed_script_reads(*run.input);
}

bool ex_only_reads(const editor_row& row, const program_runs::program_run& run) {
  bool ex_mode = row.ex_mode;
  bool silent = false;
  std::vector<std::string> commands;
  for (std::size_t i = 0; i < run.args.size(); ++i) {
    const word& w = run.args[i];
    std::string_view t = w.text;
    if (w.expands) return false;
    if (t.starts_with('+')) {
      commands.emplace_back(t.substr(1));
      continue;
    }
    if (t == "--cmd") {
      if (++i >= run.args.size() || run.args[i].expands) return false;
      commands.push_back(run.args[i].text);
      continue;
    }
    if (t.size() < 2 || t[0] != '-' || t == "--") continue;
    if (t.starts_with("--")) {
      if (!contains(kExLongFlags, t)) return false;
      continue;
    }
    // Letters in a cluster, as vim reads "-es" and "-sc CMD".
    for (std::size_t k = 1; k < t.size(); ++k) {
      char c = t[k];
      if (c == 'e' || c == 'E') {
        ex_mode = true;
      } else if (c == 's') {
        silent = true;
      } else if (c == 'c' || std::string_view(kExValueLetters).find(c) != std::string_view::npos) {
        std::string value;
        if (k + 1 < t.size()) value = t.substr(k + 1);
        else if (++i < run.args.size() && !run.args[i].expands) value = run.args[i].text;
        else return false;
        if (c == 'c') commands.push_back(std::move(value));
        break;
      } else if (std::string_view(kExFlagLetters).find(c) == std::string_view::npos) {
        return false;
      }
    }
  }
  // -s outside ex mode names a file of typed keys.
  if (silent && !ex_mode) return false;
  bool quits = false;
  if (!ex_script_reads(commands, quits)) return false;
  if (quits) return true;
  // Without a quit it goes on with its input: commands in ex mode, typed keys otherwise. Input
  // the line does not give (a pipe, a file) cannot be known.
  if (!run.input || !ex_mode) return false;
  return ex_script_reads({*run.input}, quits);
}

}  // namespace

bool editor_only_reads(const program_runs::program_run& run) {
  auto row = std::find_if(kEditors.begin(), kEditors.end(), [&](const editor_row& r) { return r.program == run.program; });
  if (row == kEditors.end()) return false;
  return row->kind == dialect::ed ? ed_only_reads(run) : ex_only_reads(*row, run);
}

}  // namespace corvane::command_danger
