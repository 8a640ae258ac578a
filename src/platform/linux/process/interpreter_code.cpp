#include "platform/interpreter_code.hpp"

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

// The calls that delete a file or write it whole, by name; and those that open a file in a mode
// the code gives (open(…, 'w')). A name counts where no letter, digit or "_" touches it.
struct calls_row {
  language lang;
  std::span<const std::string_view> changing;
  std::span<const std::string_view> opening;
};

constexpr auto kPythonChanging = std::to_array<std::string_view>(
    {"os.remove", "os.unlink", "rmdir", "removedirs", "rmtree", "unlink", "os.truncate", "write_text", "write_bytes"});
constexpr auto kPythonOpening = std::to_array<std::string_view>({"open", "fdopen"});
constexpr auto kNodeChanging = std::to_array<std::string_view>(
    {"unlink", "unlinkSync", "rm", "rmSync", "rmdir", "rmdirSync", "writeFile", "writeFileSync", "truncate",
     "truncateSync", "createWriteStream"});
constexpr auto kNodeOpening = std::to_array<std::string_view>({"open", "openSync"});
constexpr auto kRubyChanging = std::to_array<std::string_view>(
    {"File.delete", "File.unlink", "File.truncate", "File.write", "IO.write", "FileUtils.rm", "FileUtils.rm_f",
     "FileUtils.rm_r", "FileUtils.rm_rf", "FileUtils.rmtree", "FileUtils.remove", "FileUtils.remove_dir",
     "FileUtils.remove_entry", "FileUtils.remove_file", "FileUtils.rmdir", "Dir.rmdir", "Dir.delete", "Dir.unlink",
     "rm_rf", "rm_f", "rmtree"});
constexpr auto kRubyOpening = std::to_array<std::string_view>({"File.open", "File.new", "open"});
constexpr auto kPhpChanging = std::to_array<std::string_view>({"unlink", "rmdir", "file_put_contents", "ftruncate"});
constexpr auto kPhpOpening = std::to_array<std::string_view>({"fopen"});
constexpr auto kPerlChanging = std::to_array<std::string_view>({"unlink", "rmdir", "rmtree", "remove_tree", "truncate"});
constexpr auto kPerlOpening = std::to_array<std::string_view>({"open", "sysopen"});

constexpr auto kCalls = std::to_array<calls_row>({
    {language::python, kPythonChanging, kPythonOpening},
    {language::node, kNodeChanging, kNodeOpening},
    {language::ruby, kRubyChanging, kRubyOpening},
    {language::php, kPhpChanging, kPhpOpening},
    {language::perl, kPerlChanging, kPerlOpening},
});

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool has(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

bool listed(std::string_view blank_separated, std::string_view name) {
  return blank_separated.find(" " + std::string(name) + " ") != std::string_view::npos;
}

// The places where `name` stands as a name of its own: the offsets just past it.
template <class Found>
bool any_name(std::string_view code, std::string_view name, const Found& found) {
  for (std::size_t at = code.find(name); at != std::string_view::npos; at = code.find(name, at + 1)) {
    std::size_t end = at + name.size();
    if (at > 0 && is_name_char(code[at - 1])) continue;
    if (end < code.size() && is_name_char(code[end])) continue;
    if (found(end)) return true;
  }
  return false;
}

// The arguments of a call whose name ends at `from`: to the matching parenthesis, or (perl and
// ruby call without them) to the end of the statement.
std::string_view call_arguments(std::string_view code, std::size_t from) {
  constexpr std::size_t kMost = 400;
  std::size_t i = from;
  while (i < code.size() && (code[i] == ' ' || code[i] == '\t')) ++i;
  if (i < code.size() && code[i] == '(') {
    int depth = 0;
    for (std::size_t k = i; k < code.size() && k - i < kMost; ++k) {
      if (code[k] == '(') ++depth;
      if (code[k] == ')' && --depth == 0) return code.substr(i, k - i + 1);
    }
    return code.substr(i, kMost);
  }
  std::size_t end = code.find_first_of(";\n", i);
  return code.substr(i, std::min(end == std::string_view::npos ? code.size() - i : end - i, kMost));
}

// Whether a quoted text among the arguments opens for writing: a mode such as "w", "r+", "wb"
// (perl: ">", "+<", ">$file", not ">>"), or flags naming O_WRONLY, O_RDWR or O_TRUNC.
bool opens_for_writing(language lang, std::string_view args) {
  for (auto flag : {"O_WRONLY", "O_RDWR", "O_TRUNC"})
    if (args.find(flag) != std::string_view::npos) return true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    char quote = args[i];
    if (quote != '\'' && quote != '"') continue;
    std::size_t close = args.find(quote, i + 1);
    if (close == std::string_view::npos) break;
    std::string_view text = args.substr(i + 1, close - i - 1);
    i = close;
    if (lang == language::perl) {
      std::string_view t = text.substr(std::min(text.find_first_not_of(' '), text.size()));
      if ((t.starts_with('>') && !t.starts_with(">>")) || t.starts_with("+<") || t.starts_with("+>")) return true;
      continue;
    }
    bool mode = !text.empty() && text.size() <= 4 &&
                std::all_of(text.begin(), text.end(), [](char c) { return has("rwaxbtUce+", c); });
    if (mode && (has(text, 'w') || has(text, '+'))) return true;
  }
  return false;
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
  if ((name == "node" || name == "nodejs" || name == "bun") && name.size() == program.size()) return language::node;
  if (name == "ruby") return language::ruby;
  if (name == "php") return language::php;
  if (name == "perl") return language::perl;
  return std::nullopt;
}

std::optional<language> language_of_first_line(std::string_view text) {
  if (!text.starts_with("#!")) return std::nullopt;
  std::string_view line = text.substr(2, text.find('\n') == std::string_view::npos ? std::string_view::npos : text.find('\n') - 2);
  std::size_t at = 0;
  bool first = true;
  while (at < line.size()) {
    std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    std::string name = program_base(line.substr(start, end - start));
    at = end;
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
  const auto& row = *std::find_if(kOptions.begin(), kOptions.end(), [&](const options_row& r) { return r.lang == lang; });
  code_given out;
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
        value = t.substr(eq + 1);
      } else if ((code || listed(row.value_longs, name)) && i + 1 < args.size()) {
        value = args[++i].text;
      }
      if (code) add_code(value);
      continue;
    }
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
  } else if (run.input) {
    out.code = run.input;
  }
  return out;
}

bool changes_files(language lang, std::string_view code) {
  const auto& row = *std::find_if(kCalls.begin(), kCalls.end(), [&](const calls_row& r) { return r.lang == lang; });
  for (auto name : row.changing)
    if (any_name(code, name, [](std::size_t) { return true; })) return true;
  for (auto name : row.opening)
    if (any_name(code, name, [&](std::size_t end) { return opens_for_writing(lang, call_arguments(code, end)); }))
      return true;
  return false;
}

}  // namespace corvane::interpreter_code
