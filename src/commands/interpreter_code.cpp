/*
 * Reads an interpreter's command line word by word to tell where its code comes from: an option's
 * value, a script file, a module or its input. A program name or a script's first line is first
 * turned into a language, and that language picks the row of option letters that steers the walk.
 * Options that take a value must be known as such, or their value would be mistaken for the
 * script.
 */
#include "commands/interpreter_code.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace corvane::interpreter_code {
namespace {

using shell_words::word;

// How each interpreter takes its code on the line, read the getopt way over clusters of letters.
struct options_row {
  language lang;
  std::string_view code_letters;   // their value is code (-c, -e)
  std::string_view value_letters;  // take the rest of the cluster or the next word
  std::string_view rest_letters;   // take only the rest of their cluster (perl -i.bak, -0777)
  std::string_view code_longs;     // each between blanks, value is code
  std::string_view value_longs;
  std::string_view stop_letters;   // what follows is no code of the line nor a script (python -m)
  std::string_view script_letters;  // their value is the script file (php -f)
};

constexpr auto kOptions = std::to_array<options_row>({
    {language::python, "c", "WX", "", "", " --check-hash-based-pycs ", "m", ""},
    {language::node, "ep", "r", "", " --eval --print ", " --require --import --loader --experimental-loader --input-type ",
     "", ""},
    {language::ruby, "e", "rICE", "0Fx", "", "", "", ""},
    {language::php, "rBRE", "dcz", "", "", "", "", "f"},
    {language::perl, "eE", "", "0ilIMmxCdDFV", "", "", "", ""},
});

bool has(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

// The blanks around the name make it match whole: "--eval" is found in " --eval --print ", while
// "--ev" is not. This is why the table's lists begin and end with a blank.
bool listed(std::string_view blank_separated, std::string_view name) {
  return blank_separated.find(" " + std::string(name) + " ") != std::string_view::npos;
}

std::string program_base(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (auto& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

}  // namespace

std::optional<language> language_of(std::string_view program) {
  // python3.12, perl5.36, php8.2: the version after the name.
  std::string_view name = program.substr(0, program.find_first_of("0123456789"));
  if (name == "python" || name == "pypy") return language::python;
  // These names count only without a version: "node18" is cut to "node", differs in length from
  // the program and is turned down.
  if ((name == "node" || name == "nodejs" || name == "bun") && name.size() == program.size()) return language::node;
  if (name == "ruby") return language::ruby;
  if (name == "php") return language::php;
  if (name == "perl") return language::perl;
  return std::nullopt;
}

std::optional<language> language_of_first_line(std::string_view text) {
  if (!text.starts_with("#!")) return std::nullopt;
  // The line break's place is counted from the start of the text, so the two characters of "#!"
  // come off the length: in "#!/bin/sh" it stands at 9, which leaves the 7 of "/bin/sh".
  std::string_view line = text.substr(2, text.find('\n') == std::string_view::npos ? std::string_view::npos : text.find('\n') - 2);
  std::size_t at = 0;
  bool first = true;
  while (at < line.size()) {
    std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    std::string name = program_base(line.substr(start, end - start));
    at = end;
    // env only leads to the real program, so the next word that is no option decides:
    // "/usr/bin/env -S python3 -u" gives python. Without env the first word decides alone.
    if (first && name == "env") {
      first = false;
      continue;
    }
    if (!first && name.starts_with('-')) continue;  // env -S
    return language_of(name);
  }
  return std::nullopt;
}

code_given code_of(language lang, const program_runs::program_run& run) {
  // The row is used without a check that one was found, so the language must have one in kOptions;
  // go has none.
  const auto& row = *std::find_if(kOptions.begin(), kOptions.end(), [&](const options_row& r) { return r.lang == lang; });
  code_given out;
  // Even empty code makes the optional present, so "-e ''" still counts as code on the line and
  // the next operand is not taken for a script. Several pieces are joined by line breaks: "-e a -e
  // b" gives "a", then "b".
  auto add_code = [&](std::string_view code) {
    if (!out.code) out.code.emplace();
    if (!out.code->empty()) *out.code += '\n';
    *out.code += code;
  };
  const auto& args = run.args;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "-") break;  // the code comes from input
    if (t == "--") {
      ++i;
      break;
    }
    if (t.size() < 2 || t[0] != '-') break;
    if (t.starts_with("--")) {
      std::size_t eq = t.find('=');
      std::string_view name = t.substr(0, eq);
      bool code = listed(row.code_longs, name);
      std::string_view value;
      if (eq != std::string_view::npos) {
        // The value follows "=" or is the next word. Stepping over that word matters for options
        // without code too: in "node --require ./x.js app.js" the script is app.js.
        value = t.substr(eq + 1);
      } else if ((code || listed(row.value_longs, name)) && i + 1 < args.size()) {
        value = args[++i].text;
      }
      if (code) add_code(value);
      continue;
    }
    // Letters in no list are plain flags, and the walk goes on past them. In "perl -i.bak -pe
    // CODE" the i swallows ".bak", p is passed over, and e, last in its cluster, takes the next
    // word as code.
    for (std::size_t k = 1; k < t.size(); ++k) {
      char c = t[k];
      if (has(row.stop_letters, c)) return out;
      if (has(row.rest_letters, c)) break;
      bool code = has(row.code_letters, c), script = has(row.script_letters, c);
      if (!code && !script && !has(row.value_letters, c)) continue;
      std::string_view value;
      if (k + 1 < t.size()) {
        value = t.substr(k + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i].text;
      }
      if (code) add_code(value);
      if (script) out.script = word{std::string(value)};
      break;
    }
  }
  if (out.code || out.script) return out;
  // Without code on the line, the first operand is the script; without one the code is read
  // from input.
  if (i < args.size() && args[i].text != "-") {
    out.script = args[i];
  } else {
    out.from_input = true;
    out.code = run.input;
  }
  return out;
}

std::optional<module_run> python_module(const program_runs::program_run& run) {
  if (language_of(run.program) != language::python) return std::nullopt;
  // This takes the table's first row to be python's, so that row has to stay in front.
  const auto& row = kOptions.front();
  const auto& args = run.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    // A script, "-" or "--" before any -m ends the search, as a later -m is then a word for the
    // script.
    if (t.size() < 2 || t[0] != '-' || t == "--") return std::nullopt;
    if (t.starts_with("--")) {
      if (listed(row.value_longs, t)) ++i;
      continue;
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
      char c = t[k];
      if (has(row.code_letters, c)) return std::nullopt;
      if (c == 'm') {
        module_run out;
        if (k + 1 < t.size()) out.name = t.substr(k + 1);
        else if (i + 1 < args.size()) out.name = args[++i].text;
        // Here i stands on the word that held the module's name, so the arguments begin one
        // further on. "-um http.server 8000" gives the name "http.server" and the argument "8000";
        // "-mvenv x" gives "venv" and "x".
        out.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        return out;
      }
      if (has(row.value_letters, c)) {
        if (k + 1 == t.size()) ++i;
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace corvane::interpreter_code
