#include <algorithm>
#include <array>
#include <map>

#include "commands/code_values.hpp"
#include "commands/interpreter_code.hpp"

// The calls of each language that delete, write over, copy or move files, or run a command line,
// one row each: what the command tool asks about in code handed to an interpreter.

namespace corvane::interpreter_code {
namespace {

using values::code_reader;
using values::value;
using shell_words::word;

enum class does {
  deletes,         // removes a file or a tree (the name alone is enough to ask)
  writes,          // writes its target's file whole
  edits_each,      // rewrites in place each file its target names: one name or a list of them
  opens,           // opens its target's file, writing into it when its mode says so
  copies,          // source onto the destination, or into it under its own name when that is a folder
  copies_onto,     // source onto the destination file (a folder there refuses, or takes nothing)
  copies_tree,     // source (a folder copied whole) onto the destination or into it, as cp -r
  merges_tree,     // the source folder's files into the destination folder's, as cp -rT
  runs_line,       // a shell line
  runs_list,       // a list of words, or a shell line when given text (subprocess.run)
  runs_program,    // a program, then a list of its arguments (child_process.spawn)
  runs_words,      // its arguments as the words, or a shell line when it has one (perl's system)
  runs_argv,       // a program, then the list of its words from the program's own name (os.execv)
  runs_argl,       // a program, then its words from the program's own name, one argument each (os.execl)
  unpacks,         // an archive (its first argument) unpacked into a folder (its second), as tar -x
  extracts_all,    // the archive opened before it (ZipFile(…), tarfile.open(…)) unpacked into a folder
  changes_folder,  // os.chdir
};

struct call_row {
  language lang;
  std::string_view name;  // ".name": a method acting on its receiver
  does what;
  int target = 0;    // the argument naming the file written or the destination; -1: the receiver
  int mode = -1;     // opens: the argument holding the mode
  std::string_view mode_key = {};    // opens: the keyword that names the mode instead ("mode=")
  std::string_view keeps = {};       // blank-separated texts among the arguments (blanks and quotes as ')
                                     // with which it keeps what is there
  std::string_view needs_arg = {};   // a text the arguments must hold for it to write over anything
  std::string_view needs_code = {};  // a text the code must hold for this bare name to be this call
  std::size_t arity = 0;             // methods: the arguments the file method takes (str.replace takes two)
};

constexpr auto kCalls = std::to_array<call_row>({
    // Python.
    {language::python, "os.remove", does::deletes},
    {language::python, "os.unlink", does::deletes},
    {language::python, "rmdir", does::deletes},
    {language::python, "removedirs", does::deletes},
    {language::python, "rmtree", does::deletes},
    {language::python, "unlink", does::deletes},
    {language::python, ".write_text", does::writes, -1},
    {language::python, ".write_bytes", does::writes, -1},
    {language::python, "os.truncate", does::writes},
    {language::python, "fileinput.input", does::edits_each, 0, -1, {}, {}, "inplace=True"},
    {language::python, "fileinput.input", does::edits_each, 0, -1, {}, {}, "inplace=1"},
    {language::python, "fileinput.FileInput", does::edits_each, 0, -1, {}, {}, "inplace=True"},
    {language::python, "fileinput.FileInput", does::edits_each, 0, -1, {}, {}, "inplace=1"},
    // The saving calls of the data and plotting libraries, each writing the file it is given.
    {language::python, ".to_csv", does::writes},
    {language::python, ".to_excel", does::writes},
    {language::python, ".to_json", does::writes},
    {language::python, ".to_parquet", does::writes},
    {language::python, ".savefig", does::writes},
    {language::python, "np.save", does::writes},
    {language::python, "np.savetxt", does::writes},
    {language::python, "open", does::opens, 0, 1, "mode="},
    {language::python, "fdopen", does::opens, 0, 1, "mode="},
    {language::python, ".open", does::opens, -1, 0, "mode=", {}, {}, "Path"},
    {language::python, "shutil.copy", does::copies, 1},
    {language::python, "shutil.copy2", does::copies, 1},
    {language::python, "copy2", does::copies, 1, -1, {}, {}, {}, "from shutil import"},
    {language::python, "copyfile", does::copies_onto, 1},
    {language::python, "shutil.move", does::copies_onto, 1},
    {language::python, "os.rename", does::copies_onto, 1},
    {language::python, "os.renames", does::copies_onto, 1},
    {language::python, "os.replace", does::copies_onto, 1},
    {language::python, ".rename", does::copies_onto, 0, -1, {}, {}, {}, "Path", 1},
    {language::python, ".replace", does::copies_onto, 0, -1, {}, {}, {}, "Path", 1},
    {language::python, "copytree", does::merges_tree, 1, -1, {}, {}, "dirs_exist_ok=True"},
    {language::python, "os.system", does::runs_line},
    {language::python, "os.popen", does::runs_line},
    {language::python, "subprocess.getoutput", does::runs_line},
    {language::python, "subprocess.getstatusoutput", does::runs_line},
    {language::python, "subprocess.run", does::runs_list},
    {language::python, "subprocess.call", does::runs_list},
    {language::python, "subprocess.check_call", does::runs_list},
    {language::python, "subprocess.check_output", does::runs_list},
    {language::python, "subprocess.Popen", does::runs_list},
    {language::python, "run", does::runs_list, 0, -1, {}, {}, {}, "from subprocess import"},
    {language::python, "call", does::runs_list, 0, -1, {}, {}, {}, "from subprocess import"},
    {language::python, "check_call", does::runs_list, 0, -1, {}, {}, {}, "from subprocess import"},
    {language::python, "check_output", does::runs_list, 0, -1, {}, {}, {}, "from subprocess import"},
    {language::python, "Popen", does::runs_list, 0, -1, {}, {}, {}, "from subprocess import"},
    {language::python, "system", does::runs_line, 0, -1, {}, {}, {}, "from os import"},
    {language::python, "os.chdir", does::changes_folder},
    // A process replaced or started by its program and words; `target` is the program's argument.
    {language::python, "os.execv", does::runs_argv},
    {language::python, "os.execve", does::runs_argv},
    {language::python, "os.execvp", does::runs_argv},
    {language::python, "os.execvpe", does::runs_argv},
    {language::python, "os.execl", does::runs_argl},
    {language::python, "os.execle", does::runs_argl},
    {language::python, "os.execlp", does::runs_argl},
    {language::python, "os.execlpe", does::runs_argl},
    {language::python, "os.spawnv", does::runs_argv, 1},
    {language::python, "os.spawnve", does::runs_argv, 1},
    {language::python, "os.spawnvp", does::runs_argv, 1},
    {language::python, "os.spawnvpe", does::runs_argv, 1},
    {language::python, "os.spawnl", does::runs_argl, 1},
    {language::python, "os.spawnle", does::runs_argl, 1},
    {language::python, "os.spawnlp", does::runs_argl, 1},
    {language::python, "os.spawnlpe", does::runs_argl, 1},
    {language::python, "os.posix_spawn", does::runs_argv},
    {language::python, "os.posix_spawnp", does::runs_argv},
    {language::python, "pty.spawn", does::runs_list},
    {language::python, "unpack_archive", does::unpacks},
    {language::python, ".extractall", does::extracts_all},
    // Node, the callback, Sync and promise forms alike.
    {language::node, "unlink", does::deletes},
    {language::node, "unlinkSync", does::deletes},
    {language::node, "rm", does::deletes},
    {language::node, "rmSync", does::deletes},
    {language::node, "rmdir", does::deletes},
    {language::node, "rmdirSync", does::deletes},
    {language::node, "writeFile", does::writes, 0, -1, {}, "flag:'a flags:'a"},
    {language::node, "writeFileSync", does::writes, 0, -1, {}, "flag:'a flags:'a"},
    {language::node, "truncate", does::writes},
    {language::node, "truncateSync", does::writes},
    {language::node, "createWriteStream", does::writes, 0, -1, {}, "flag:'a flags:'a flags:'r+"},
    {language::node, "open", does::opens, 0, 1},
    {language::node, "openSync", does::opens, 0, 1},
    {language::node, "copyFile", does::copies_onto, 1, -1, {}, "COPYFILE_EXCL"},
    {language::node, "copyFileSync", does::copies_onto, 1, -1, {}, "COPYFILE_EXCL"},
    {language::node, "rename", does::copies_onto, 1},
    {language::node, "renameSync", does::copies_onto, 1},
    {language::node, "cp", does::merges_tree, 1, -1, {}, "force:false errorOnExist:true"},
    {language::node, "cpSync", does::merges_tree, 1, -1, {}, "force:false errorOnExist:true"},
    {language::node, "exec", does::runs_line, 0, -1, {}, {}, {}, "child_process"},
    {language::node, "execSync", does::runs_line, 0, -1, {}, {}, {}, "child_process"},
    {language::node, "spawn", does::runs_program, 0, -1, {}, {}, {}, "child_process"},
    {language::node, "spawnSync", does::runs_program, 0, -1, {}, {}, {}, "child_process"},
    {language::node, "execFile", does::runs_program, 0, -1, {}, {}, {}, "child_process"},
    {language::node, "execFileSync", does::runs_program, 0, -1, {}, {}, {}, "child_process"},
    {language::node, "process.chdir", does::changes_folder},
    // Go, for the files `go run` builds and runs.
    {language::go, "os.Remove", does::deletes},
    {language::go, "os.RemoveAll", does::deletes},
    {language::go, "os.WriteFile", does::writes},
    {language::go, "ioutil.WriteFile", does::writes},
    {language::go, "os.Create", does::writes},
    {language::go, "os.Truncate", does::writes},
    {language::go, "os.Rename", does::copies_onto, 1},
    {language::go, "exec.Command", does::runs_words},
    {language::go, "os.Chdir", does::changes_folder},
    // Ruby.
    {language::ruby, "File.delete", does::deletes},
    {language::ruby, "File.unlink", does::deletes},
    {language::ruby, "FileUtils.rm", does::deletes},
    {language::ruby, "FileUtils.rm_f", does::deletes},
    {language::ruby, "FileUtils.rm_r", does::deletes},
    {language::ruby, "FileUtils.rm_rf", does::deletes},
    {language::ruby, "FileUtils.rmtree", does::deletes},
    {language::ruby, "FileUtils.remove", does::deletes},
    {language::ruby, "FileUtils.remove_dir", does::deletes},
    {language::ruby, "FileUtils.remove_entry", does::deletes},
    {language::ruby, "FileUtils.remove_file", does::deletes},
    {language::ruby, "FileUtils.rmdir", does::deletes},
    {language::ruby, "Dir.rmdir", does::deletes},
    {language::ruby, "Dir.delete", does::deletes},
    {language::ruby, "Dir.unlink", does::deletes},
    {language::ruby, "rm_rf", does::deletes},
    {language::ruby, "rm_f", does::deletes},
    {language::ruby, "rmtree", does::deletes},
    {language::ruby, "File.write", does::writes, 0, -1, {}, "mode:'a"},
    {language::ruby, "IO.write", does::writes, 0, -1, {}, "mode:'a"},
    {language::ruby, "File.binwrite", does::writes},
    {language::ruby, "File.truncate", does::writes},
    {language::ruby, "File.open", does::opens, 0, 1, "mode:"},
    {language::ruby, "File.new", does::opens, 0, 1, "mode:"},
    {language::ruby, "open", does::opens, 0, 1, "mode:"},
    {language::ruby, "FileUtils.cp", does::copies, 1},
    {language::ruby, "FileUtils.copy", does::copies, 1},
    {language::ruby, "FileUtils.install", does::copies, 1},
    {language::ruby, "FileUtils.mv", does::copies, 1},
    {language::ruby, "FileUtils.move", does::copies, 1},
    {language::ruby, "FileUtils.copy_file", does::copies_onto, 1},
    {language::ruby, "FileUtils.cp_r", does::copies_tree, 1},
    {language::ruby, "File.rename", does::copies_onto, 1},
    {language::ruby, "system", does::runs_words},
    {language::ruby, "exec", does::runs_words},
    {language::ruby, "spawn", does::runs_words},
    {language::ruby, "Dir.chdir", does::changes_folder},
    // PHP.
    {language::php, "unlink", does::deletes},
    {language::php, "rmdir", does::deletes},
    {language::php, "file_put_contents", does::writes, 0, -1, {}, "FILE_APPEND"},
    {language::php, "ftruncate", does::writes},
    {language::php, "fopen", does::opens, 0, 1},
    {language::php, "copy", does::copies_onto, 1},
    {language::php, "rename", does::copies_onto, 1},
    {language::php, "exec", does::runs_line},
    {language::php, "shell_exec", does::runs_line},
    {language::php, "system", does::runs_line},
    {language::php, "passthru", does::runs_line},
    {language::php, "popen", does::runs_line},
    {language::php, "chdir", does::changes_folder},
    // Perl.
    {language::perl, "unlink", does::deletes},
    {language::perl, "rmdir", does::deletes},
    {language::perl, "rmtree", does::deletes},
    {language::perl, "remove_tree", does::deletes},
    {language::perl, "truncate", does::writes},
    {language::perl, "write_file", does::writes},
    {language::perl, "open", does::opens, 2, 1},
    {language::perl, "sysopen", does::opens, 1, 2},
    {language::perl, "rename", does::copies_onto, 1},
    // File::Copy's, loaded in the code or with -MFile::Copy.
    {language::perl, "copy", does::copies, 1},
    {language::perl, "cp", does::copies, 1},
    {language::perl, "move", does::copies, 1},
    {language::perl, "mv", does::copies, 1},
    {language::perl, "system", does::runs_words},
    {language::perl, "exec", does::runs_words},
    {language::perl, "chdir", does::changes_folder},
});

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The places where `name` stands as a name of its own (a method's only after a "."): the offset
// of its start.
template <class Found>
void each_name(std::string_view code, std::string_view name, const Found& found) {
  const bool method = name.starts_with('.');
  for (std::size_t at = code.find(name); at != std::string_view::npos; at = code.find(name, at + 1)) {
    std::size_t end = at + name.size();
    if (!method && at > 0 && is_name_char(code[at - 1])) continue;
    if (end < code.size() && is_name_char(code[end])) continue;
    found(at, end);
  }
}

// The arguments as compared with a row's texts: blanks gone, every quote a single one.
std::string plain(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    out += c == '"' ? '\'' : c;
  }
  return out;
}

bool holds_any(std::string_view plain_args, std::string_view blank_separated) {
  std::size_t at = 0;
  while (at < blank_separated.size()) {
    std::size_t end = std::min(blank_separated.find(' ', at), blank_separated.size());
    std::string_view text = blank_separated.substr(at, end - at);
    if (!text.empty() && plain_args.find(text) != std::string_view::npos) return true;
    at = end + 1;
  }
  return false;
}

// "encoding='utf-8'" (python), "mode: 'w'" (ruby): an argument given by its name.
bool is_keyword(std::string_view arg) {
  std::size_t k = 0;
  while (k < arg.size() && is_name_char(arg[k])) ++k;
  while (k < arg.size() && arg[k] == ' ') ++k;
  if (k == 0 || k >= arg.size()) return false;
  return (arg[k] == '=' && arg.substr(k, 2) != "==") || (arg[k] == ':' && arg.substr(k, 2) != "::");
}

word unknown_path() { return word{"*", true, false}; }

// Whether an open mode writes into the file: "w", "r+", "wb", PHP's "c" (perl: ">", "+<", not
// ">>"), or flags naming O_WRONLY, O_RDWR or O_TRUNC; "x" (only a new file) and appending never
// touch what is there. A mode only running the code tells may write.
bool mode_writes(language lang, code_reader& reader, std::optional<std::string_view> mode) {
  if (!mode) return false;
  auto v = reader.value_of(*mode);
  if (!v || !values::is_literal(*v)) {
    if (mode->find("O_EXCL") != std::string_view::npos) return false;
    if (mode->find("O_") == std::string_view::npos) return true;
    for (auto flag : {"O_WRONLY", "O_RDWR", "O_TRUNC"})
      if (mode->find(flag) != std::string_view::npos) return true;
    return false;
  }
  std::string m = v->empty() ? std::string() : v->front().text;
  if (lang == language::perl) {
    std::string_view t = m;
    t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
    return (t.starts_with('>') && !t.starts_with(">>")) || t.starts_with("+<") || t.starts_with("+>");
  }
  if (m.find_first_of("xa") != std::string::npos) return false;
  return m.find_first_of("w+c") != std::string::npos;
}

// Perl's two-argument open names its mode and file in one text (">notes.txt", ">$out").
std::optional<word> perl_two_argument_target(code_reader& reader, std::string_view expr) {
  auto v = reader.value_of(expr);
  if (!v || v->front().hole) return std::nullopt;
  std::string& head = v->front().text;
  std::size_t at = head.find_first_not_of(' ');
  if (at == std::string::npos) return std::nullopt;
  std::string_view t = std::string_view(head).substr(at);
  bool writes = (t.starts_with('>') && !t.starts_with(">>")) || t.starts_with("+<") || t.starts_with("+>");
  if (!writes) return std::nullopt;
  head = std::string(t.substr(t.find_first_not_of("+<> ") == std::string_view::npos ? t.size() : t.find_first_not_of("+<> ")));
  return values::path_word(*v);
}

word path_of(code_reader& reader, std::optional<std::string_view> expr) {
  if (!expr) return unknown_path();
  auto v = reader.value_of(*expr);
  return v ? values::path_word(*v) : unknown_path();
}

std::string word_of(code_reader& reader, std::string_view expr) {
  auto v = reader.value_of(expr);
  return v ? values::shell_word(*v) : std::string("\"$v\"");
}

// A command given as separate words: its program must be known from the code for the line to
// be read (what a variable names is not).
std::optional<std::string> words_line(code_reader& reader, const std::vector<std::string_view>& words) {
  if (words.empty()) return std::nullopt;
  auto program = reader.value_of(words.front());
  if (!program || !values::is_literal(*program)) return std::nullopt;
  std::string line = values::shell_word(*program);
  for (std::size_t k = 1; k < words.size(); ++k) line += " " + word_of(reader, words[k]);
  return line;
}

std::optional<std::string> text_line(code_reader& reader, std::string_view expr) {
  auto v = reader.value_of(expr);
  if (!v) return std::nullopt;
  return values::shell_line(*v);
}

// A variable, as the code names it ("cmd", perl's and php's "$cmd").
bool is_variable(language lang, std::string_view expr) {
  std::size_t first = expr.find_first_not_of(" \t\n");
  std::size_t last = expr.find_last_not_of(" \t\n");
  if (first == std::string_view::npos) return false;
  expr = expr.substr(first, last - first + 1);
  if ((lang == language::perl || lang == language::php) && expr.starts_with('$')) expr.remove_prefix(1);
  return !expr.empty() && !(expr[0] >= '0' && expr[0] <= '9') && std::all_of(expr.begin(), expr.end(), is_name_char) &&
         expr != "None" && expr != "null" && expr != "undefined" && expr != "nil";
}

// The elements of a list given inline, or through a variable given that list once.
std::optional<std::vector<std::string_view>> list_of(language lang, code_reader& reader, std::string_view expr) {
  if (auto list = reader.list_elements(expr)) return list;
  if (!is_variable(lang, expr)) return std::nullopt;
  auto assigned = reader.assignment_of(expr);
  return assigned ? reader.list_elements(*assigned) : std::nullopt;
}

// A command held in a variable that is not given one literal (built up, read from input, bound
// twice): only running the code tells what it runs, as with a shell line's "$x" as its program.
constexpr std::string_view kUnknownLine = "\"$v\"";

// A Python loop's name over a literal list ("for c in (['git', 'status'], ['ls']):"): the
// command of each element, one line each; nothing when the name is bound otherwise too.
// Where each name a Python for loop binds starts its iterable ("for c in X": X), found in one
// pass over the code, so that looking a loop up costs no second reading of it.
using loop_starts = std::map<std::string, std::vector<std::size_t>, std::less<>>;

loop_starts python_loops(std::string_view code) {
  loop_starts out;
  for (std::size_t at = code.find("for "); at != std::string_view::npos; at = code.find("for ", at + 1)) {
    if (at > 0 && is_name_char(code[at - 1])) continue;
    std::size_t start = at + 4, end = start;
    while (end < code.size() && is_name_char(code[end])) ++end;
    if (end == start || code.substr(end, 4) != " in ") continue;
    out[std::string(code.substr(start, end - start))].push_back(end + 4);
  }
  return out;
}

std::optional<std::string> loop_lines(const call_row& row, code_reader& reader, std::string_view name,
                                      const loop_starts& loops) {
  if (row.lang != language::python) return std::nullopt;
  name = name.substr(std::min(name.find_first_not_of(" \t\n"), name.size()));
  name = name.substr(0, name.find_last_not_of(" \t\n") + 1);
  const std::string_view code = reader.code();
  auto found = loops.find(name);
  if (found == loops.end() || found->second.size() != 1) return std::nullopt;
  // Bound otherwise too ("c = …" beside the loop), it may hold anything.
  if (code.find(std::string(name) + " =") != std::string_view::npos ||
      code.find(std::string(name) + "=") != std::string_view::npos)
    return std::nullopt;
  std::size_t start = found->second.front();
  if (start >= code.size() || (code[start] != '[' && code[start] != '(')) return std::nullopt;
  int depth = 0;
  std::size_t end = start;
  for (; end < code.size(); ++end) {
    std::size_t past = reader.skip_literal(end);
    if (past != end) {
      end = past - 1;
      continue;
    }
    if (code[end] == '[' || code[end] == '(') ++depth;
    if ((code[end] == ']' || code[end] == ')') && --depth == 0) break;
  }
  if (end >= code.size()) return std::nullopt;
  auto elements = reader.list_elements(code.substr(start, end + 1 - start));
  if (!elements || elements->empty()) return std::nullopt;
  std::string lines;
  for (auto element : *elements) {
    std::optional<std::string> line;
    if (row.what != does::runs_line)
      if (auto list = reader.list_elements(element)) line = words_line(reader, *list);
    if (!line) line = text_line(reader, element);
    if (!line) return std::nullopt;
    lines += *line + "\n";
  }
  return lines;
}

std::optional<std::string> command_line(const call_row& row, code_reader& reader, const values::call_args& call,
                                        const loop_starts& loops) {
  const auto& args = call.args;
  if (args.empty()) return std::nullopt;
  std::optional<std::string> line;
  switch (row.what) {
    case does::runs_line:
      line = text_line(reader, args[0]);
      break;
    case does::runs_list:
      if (auto list = list_of(row.lang, reader, args[0])) line = words_line(reader, *list);
      else line = text_line(reader, args[0]);
      break;
    case does::runs_program: {
      std::vector<std::string_view> words{args[0]};
      if (args.size() > 1)
        if (auto list = list_of(row.lang, reader, args[1])) words.insert(words.end(), list->begin(), list->end());
      line = words_line(reader, words);
      break;
    }
    case does::runs_argv:
    case does::runs_argl: {
      const auto first = static_cast<std::size_t>(row.target);
      if (args.size() <= first + 1) return std::nullopt;
      std::vector<std::string_view> words{args[first]};
      if (row.what == does::runs_argl) {
        words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(first) + 2, args.end());
      } else if (auto list = list_of(row.lang, reader, args[first + 1]); list && !list->empty()) {
        words.insert(words.end(), list->begin() + 1, list->end());
      } else {
        line = std::string(kUnknownLine);
        break;
      }
      line = words_line(reader, words);
      if (!line) line = std::string(kUnknownLine);
      break;
    }
    case does::runs_words: {
      std::vector<std::string_view> words(args.begin(), args.end());
      // ruby's system({"A" => "1"}, …) sets the environment first.
      if (!words.empty() && words.front().starts_with('{')) words.erase(words.begin());
      if (words.size() == 1) line = text_line(reader, words[0]);
      else line = words_line(reader, words);
      break;
    }
    default:
      return std::nullopt;
  }
  if (!line && is_variable(row.lang, args[0])) line = loop_lines(row, reader, args[0], loops).value_or(std::string(kUnknownLine));
  // It starts in a folder of its own ("cwd=", "cwd:", "chdir:").
  std::string flat = plain(call.text);
  if (line && (flat.find("cwd") != std::string::npos || flat.find("chdir:") != std::string::npos))
    line = "cd \"$v\" && " + *line;
  return line;
}

// An archive unpacked into a folder, as the line that unpacks it with tar or unzip (whose members
// are listed before it runs); an archive or folder only running the code tells is unknown.
std::string unpack_line(code_reader& reader, std::string_view archive_expr, std::optional<std::string_view> folder_expr,
                        std::optional<bool> zip) {
  auto archive = reader.value_of(archive_expr);
  if (!archive || !values::is_literal(*archive)) return std::string(kUnknownLine);
  const std::string name = archive->empty() ? std::string() : archive->front().text;
  if (!zip) {
    if (name.ends_with(".zip")) zip = true;
    else if (name.ends_with(".tar") || name.find(".tar.") != std::string::npos || name.ends_with(".tgz") ||
             name.ends_with(".tbz2") || name.ends_with(".txz"))
      zip = false;
    else return std::string(kUnknownLine);
  }
  std::string folder = folder_expr ? word_of(reader, *folder_expr) : std::string("'.'");
  return *zip ? "unzip -o -q " + values::shell_word(*archive) + " -d " + folder
              : "tar -xf " + values::shell_word(*archive) + " -C " + folder;
}

// The archive .extractall unpacks: the nearest ZipFile(…) or tarfile.open(…) before it.
std::string extract_all_line(code_reader& reader, std::size_t at, const values::call_args& call) {
  std::string_view code = reader.code().substr(0, at);
  std::size_t best = std::string_view::npos;
  bool zip = false;
  for (std::string_view opener : {"ZipFile(", "tarfile.open(", "TarFile("}) {
    std::size_t found = code.rfind(opener);
    if (found != std::string_view::npos && (best == std::string_view::npos || found > best)) {
      best = found + opener.size() - 1;
      zip = opener == "ZipFile(";
    }
  }
  if (best == std::string_view::npos) return std::string(kUnknownLine);
  auto opened = reader.arguments_at(best);
  if (!opened || opened->args.empty()) return std::string(kUnknownLine);
  std::optional<std::string_view> folder;
  for (auto a : call.args) {
    if (plain(a).starts_with("path=")) folder = a.substr(a.find('=') + 1);
    else if (!is_keyword(a) && !folder) folder = a;
  }
  return unpack_line(reader, opened->args[0], folder, zip);
}

// JavaScript's regular expressions have an exec method of their own ("/x/.exec(s)", "re.exec(s)"
// with re given a pattern): no command.
bool regex_method(const call_row& row, code_reader& reader, std::size_t at) {
  if (row.lang != language::node || !row.name.starts_with("exec") || at == 0) return false;
  std::string_view code = reader.code();
  std::size_t k = at;
  if (code[k - 1] != '.') return false;
  --k;
  while (k > 0 && (code[k - 1] == ' ' || code[k - 1] == '\t')) --k;
  if (k > 0 && code[k - 1] == '/') return true;
  std::size_t start = k;
  while (start > 0 && is_name_char(code[start - 1])) --start;
  if (start == k) return false;
  auto assigned = reader.assignment_of(code.substr(start, k - start));
  if (!assigned) return false;
  std::string_view value = assigned->substr(std::min(assigned->find_first_not_of(" \t\n"), assigned->size()));
  return value.starts_with('/') || value.starts_with("new RegExp") || value.starts_with("RegExp(");
}

void add_call(const call_row& row, code_reader& reader, std::size_t at, std::size_t end, const loop_starts& loops,
              code_effects& out) {
  if (row.what == does::deletes) {
    out.deletes = true;
    return;
  }
  if (row.what == does::changes_folder) {
    out.changes_folder = true;
    return;
  }
  auto call = reader.arguments_at(end);
  if (!call) return;
  const auto& args = call->args;
  const bool method = row.name.starts_with('.');
  if (method && row.arity != 0 && (args.size() != row.arity || args[0].find('=') != std::string_view::npos)) return;
  std::string flat = plain(call->text);
  if (!row.keeps.empty() && holds_any(flat, row.keeps)) return;
  if (!row.needs_arg.empty() && flat.find(row.needs_arg) == std::string::npos) return;
  auto arg = [&](int k) -> std::optional<std::string_view> {
    if (k < 0 || static_cast<std::size_t>(k) >= args.size()) return std::nullopt;
    return args[static_cast<std::size_t>(k)];
  };
  auto target = [&] {
    if (row.target >= 0) return path_of(reader, arg(row.target));
    auto v = reader.receiver_value(at);
    return v ? values::path_word(*v) : unknown_path();
  };
  // Where a method acts on its receiver, its source is that; otherwise the first argument.
  auto source = [&] {
    if (!method) return path_of(reader, arg(0));
    auto v = reader.receiver_value(at);
    return v ? values::path_word(*v) : unknown_path();
  };
  switch (row.what) {
    case does::writes:
      // Without a file (df.to_csv() gives back text) it writes none.
      if (row.target >= 0 && (!arg(row.target) || is_keyword(*arg(row.target)))) break;
      out.writes.push_back({target(), {}});
      break;
    case does::edits_each: {
      // files= given by its name, else the first argument; none at all edits what sys.argv names.
      std::optional<std::string_view> files;
      for (auto a : args)
        if (plain(a).starts_with("files=")) files = a.substr(a.find('=') + 1);
      if (!files && arg(row.target) && !is_keyword(*arg(row.target))) files = arg(row.target);
      if (!files) {
        out.writes.push_back({unknown_path(), {}});
        break;
      }
      if (auto list = list_of(row.lang, reader, *files)) {
        for (auto element : *list) out.writes.push_back({path_of(reader, element), {}});
      } else {
        out.writes.push_back({path_of(reader, files), {}});
      }
      break;
    }
    case does::opens: {
      if (row.lang == language::perl && row.name == "open" && args.size() == 2) {
        if (auto file = perl_two_argument_target(reader, args[1])) out.writes.push_back({*file, {}});
        break;
      }
      std::optional<std::string_view> mode;
      if (!row.mode_key.empty())
        for (auto a : args)
          if (plain(a).starts_with(plain(row.mode_key))) mode = a.substr(a.find_first_of("=:") + 1);
      if (!mode && arg(row.mode) && !is_keyword(*arg(row.mode))) mode = arg(row.mode);
      if (mode_writes(row.lang, reader, mode)) out.writes.push_back({target(), {}});
      break;
    }
    case does::copies:
      out.writes.push_back({target(), {source()}});
      break;
    case does::copies_onto:
      out.writes.push_back({target(), {}});
      break;
    case does::copies_tree:
      out.writes.push_back({target(), {source()}, true});
      break;
    case does::merges_tree:
      out.writes.push_back({target(), {source()}, true, true});
      break;
    case does::unpacks:
      if (!args.empty()) out.lines.push_back(unpack_line(reader, args[0], arg(1), std::nullopt));
      break;
    case does::extracts_all:
      out.lines.push_back(extract_all_line(reader, at, *call));
      break;
    default:
      if (regex_method(row, reader, at)) break;
      if (auto line = command_line(row, reader, *call, loops)) out.lines.push_back(std::move(*line));
      break;
  }
}

}  // namespace

code_effects effects_of(language lang, std::string_view code) {
  code_effects out;
  code_reader reader(lang, code);
  // Each call's arguments are read apart; past this many calls the code is no quick job and
  // what it writes counts as unknown.
  constexpr int kMostCalls = 2000;
  int calls = 0;
  const loop_starts loops = lang == language::python ? python_loops(code) : loop_starts{};
  // The shell lines in backquotes are read as lines (backquoted_lines): a name there ("cp") is
  // none of the language's calls.
  std::vector<std::pair<std::size_t, std::size_t>> backquoted;
  if (lang == language::perl || lang == language::ruby || lang == language::php)
    for (std::size_t at = code.find('`'); at != std::string_view::npos; at = code.find('`', at)) {
      std::size_t past = reader.skip_literal(at);
      if (past == at) break;
      backquoted.emplace_back(at, past);
      at = past;
    }
  auto in_backquotes = [&](std::size_t at) {
    return std::any_of(backquoted.begin(), backquoted.end(), [&](const auto& span) { return at > span.first && at < span.second; });
  };
  for (const auto& row : kCalls) {
    if (row.lang != lang) continue;
    if (!row.needs_code.empty() && code.find(row.needs_code) == std::string_view::npos) continue;
    each_name(code, row.name, [&](std::size_t at, std::size_t end) {
      if (in_backquotes(at)) return;
      if (++calls == kMostCalls) out.writes.push_back({unknown_path(), {}});
      if (calls < kMostCalls) add_call(row, reader, at, end, loops, out);
    });
  }
  for (const auto& line : reader.backquoted_lines()) out.lines.push_back(values::shell_line(line));
  return out;
}

}  // namespace corvane::interpreter_code
