#include "commands/program_runs.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <span>

#include "base/utf8.hpp"

namespace corvane::program_runs {
namespace {

using shell_words::word;

// What a wrapper does with the words left after its options.
enum class rest_is {
  program,  // the program to run and its arguments (sudo rm x)
  line,     // words joined by blanks into a command line for a shell (eval, watch)
  nothing,  // user names and arguments: only option values name commands (su -c), unless a
            // program option says the program follows (runuser -u)
  lines,    // each word may be a command line of its own (tmux new 'rm x', parallel ::: 'rm x')
};

// A program that runs another one named in its own arguments. Options are read the getopt way:
// clusters of letters, a value option taking the rest of its cluster or the next word, long
// options with "=value" or (when listed) the next word.
struct wrapper_row {
  std::string_view name;
  std::string_view value_options = {};   // short options taking a value
  std::string_view value_longs = {};     // long options taking the next word, each between blanks
  std::string_view line_options = {};    // short options whose value is a command line
  std::string_view line_longs = {};      // the same, long
  std::string_view lookup_options = {};  // the program is only looked up, never run (command -v)
  std::string_view program_options = {};  // after these (and after "--") the program follows
  std::string_view chdir_options = {};   // short options naming the folder the program starts in
  std::string_view chdir_longs = {};     // the same, long, each between blanks
  int operands = 0;                      // words between the options and the program (timeout's duration)
  bool number_operand = false;           // one more such word when it is a number (chrt's priority)
  bool assignments = false;              // NAME=value words before the program (env, sudo)
  bool single_dash_longs = false;        // "-name" is one long option (gdb -ex)
  bool input_commands = false;           // with no program given, the commands come from input
  rest_is rest = rest_is::program;
  std::string_view subcommand = {};  // the word that makes the program a runner (pnpm dlx)
  bool packages = false;             // the program is a package's, "name@version" (npx rimraf@5)
};

constexpr auto kWrappers = std::to_array<wrapper_row>({
    {.name = "sudo",
     .value_options = "CDghpRrTtUu",
     .value_longs = " --chdir --close-from --group --host --other-user --prompt --chroot --role --type "
                    "--command-timeout --user ",
     .chdir_options = "D",
     .chdir_longs = " --chdir ",
     .assignments = true},
    {.name = "doas", .value_options = "uC"},
    {.name = "env",
     .value_options = "uC",
     .value_longs = " --unset --chdir ",
     .line_options = "S",
     .line_longs = " --split-string ",
     .chdir_options = "C",
     .chdir_longs = " --chdir ",
     .assignments = true},
    {.name = "nohup"},
    {.name = "nice", .value_options = "n", .value_longs = " --adjustment "},
    {.name = "time", .value_options = "fo", .value_longs = " --format --output "},
    {.name = "command", .lookup_options = "vV"},
    {.name = "builtin"},
    {.name = "exec", .value_options = "a"},
    {.name = "xargs",
     .value_options = "adEILnPs",
     .value_longs = " --arg-file --delimiter --max-args --max-procs --max-chars --process-slot-var "},
    {.name = "timeout", .value_options = "sk", .value_longs = " --signal --kill-after ", .operands = 1},
    {.name = "stdbuf", .value_options = "ioe", .value_longs = " --input --output --error "},
    {.name = "ionice", .value_options = "cnpPu", .value_longs = " --class --classdata --pid --pgid --uid "},
    {.name = "setsid"},
    {.name = "chroot", .value_longs = " --userspec --groups ", .operands = 1},
    {.name = "pkexec", .value_longs = " --user "},
    {.name = "busybox"},
    {.name = "toybox"},
    {.name = "flock",
     .value_options = "Ew",
     .value_longs = " --conflict-exit-code --timeout --wait ",
     .line_options = "c",
     .line_longs = " --command ",
     .operands = 1},
    {.name = "script",
     .value_options = "BEIOTmo",
     .value_longs = " --log-io --echo --log-in --log-out --log-timing --logging-format --output-limit ",
     .line_options = "c",
     .line_longs = " --command ",
     .rest = rest_is::nothing},
    {.name = "taskset", .operands = 1},
    {.name = "chrt", .value_options = "TPD", .value_longs = " --sched-runtime --sched-period --sched-deadline ",
     .number_operand = true},
    {.name = "setpriv",
     .value_longs = " --reuid --ruid --euid --regid --rgid --egid --groups --inh-caps --ambient-caps --bounding-set "
                    "--securebits --pdeathsig --selinux-label --apparmor-profile --landlock-access --landlock-rule "
                    "--seccomp-filter "},
    {.name = "unshare",
     .value_options = "RwSGl",
     .value_longs = " --root --wd --setuid --setgid --load-interp --propagation --setgroups --map-user --map-group "
                    "--map-users --map-groups ",
     .chdir_options = "w",
     .chdir_longs = " --wd "},
    {.name = "nsenter", .value_options = "tSG", .value_longs = " --target --setuid --setgid "},
    {.name = "systemd-run",
     .value_options = "puEHM",
     .value_longs = " --property --unit --setenv --host --machine --description --slice --uid --gid --nice "
                    "--working-directory --service-type --on-active --on-boot --on-startup --on-unit-active "
                    "--on-unit-inactive --on-calendar --timer-property --path-property --socket-property "},
    {.name = "systemd-inhibit", .value_longs = " --what --who --why --mode "},
    {.name = "strace",
     .value_options = "abeEIoOpPsSuUX",
     .value_longs = " --output --attach --trace --signal --status --env --user --string-limit --columns "
                    "--trace-path --summary-sort-by "},
    {.name = "ltrace", .value_options = "aADeFlnopsuwx", .value_longs = " --output --library "},
    {.name = "gdb",
     .value_longs = " -x -ix -p -pid -cd -d -directory -s -symbols -e -exec -se -c -core -b -tty -data-directory -D "
                    "-command -init-command ",
     .line_longs = " -ex -iex -eval-command -init-eval-command ",
     .single_dash_longs = true},
    {.name = "valgrind"},
    {.name = "xvfb-run",
     .value_options = "efnpsw",
     .value_longs = " --error-file --auth-file --server-num --xauth-protocol --server-args --wait "},
    {.name = "dbus-launch"},
    {.name = "dbus-run-session"},
    {.name = "fakeroot", .value_options = "lis", .value_longs = " --lib --faked "},
    {.name = "firejail"},
    {.name = "unbuffer"},
    {.name = "prlimit", .value_options = "p", .value_longs = " --pid --output "},
    {.name = "setarch", .operands = 1},
    {.name = "linux32"},
    {.name = "linux64"},
    {.name = "sg", .line_options = "c", .operands = 1, .rest = rest_is::line},
    {.name = "eval", .rest = rest_is::line},
    {.name = "trap", .rest = rest_is::line},  // the action runs later, as a command line
    {.name = "watch", .value_options = "nq", .value_longs = " --interval --equexit ", .rest = rest_is::line},
    {.name = "at", .input_commands = true, .rest = rest_is::nothing},
    {.name = "batch", .input_commands = true, .rest = rest_is::nothing},
    {.name = "su",
     .value_options = "sgGw",
     .value_longs = " --shell --group --supp-group --whitelist-environment ",
     .line_options = "c",
     .line_longs = " --command --session-command ",
     .rest = rest_is::nothing},
    {.name = "runuser",
     .value_options = "usgGw",
     .value_longs = " --user --shell --group --supp-group --whitelist-environment ",
     .line_options = "c",
     .line_longs = " --command --session-command ",
     .program_options = "u",
     .rest = rest_is::nothing},
    // Their grammars put commands in many places (tmux new 'cmd', tmux send-keys 'cmd' Enter,
    // screen -X stuff 'cmd', parallel cmd ::: args, parallel ::: 'cmd'): every word is tried.
    // Package runners start a package's program, fetched first when it is not installed.
    {.name = "npx",
     .value_options = "pw",
     .value_longs = " --package --cache --userconfig --prefix --workspace ",
     .line_options = "c",
     .line_longs = " --call ",
     .packages = true},
    {.name = "pnpx", .value_longs = " --package ", .packages = true},
    {.name = "bunx", .value_options = "p", .value_longs = " --package ", .packages = true},
    {.name = "npm",
     .value_options = "pw",
     .value_longs = " --package --workspace --prefix ",
     .line_options = "c",
     .line_longs = " --call ",
     .subcommand = "exec",
     .packages = true},
    {.name = "npm", .value_options = "pw", .value_longs = " --package --workspace --prefix ", .line_options = "c",
     .line_longs = " --call ", .subcommand = "x", .packages = true},
    {.name = "pnpm", .value_longs = " --package --filter --dir ", .subcommand = "dlx", .packages = true},
    {.name = "pnpm", .value_longs = " --filter --dir ", .subcommand = "exec", .packages = true},
    {.name = "yarn", .value_options = "p", .value_longs = " --package ", .subcommand = "dlx", .packages = true},
    {.name = "yarn", .subcommand = "exec", .packages = true},
    {.name = "bun", .value_options = "p", .value_longs = " --package ", .subcommand = "x", .packages = true},
    // Python's environment runners start a program inside a project's environment.
    {.name = "uv",
     .value_options = "p",
     .value_longs = " --with --with-editable --with-requirements --python --project --directory --package --extra "
                    "--group --env-file --index --default-index ",
     .chdir_longs = " --directory ",
     .subcommand = "run"},
    {.name = "uvx", .value_options = "p", .value_longs = " --from --with --python ", .packages = true},
    {.name = "poetry", .value_options = "CP", .value_longs = " --directory --project ", .chdir_options = "C",
     .chdir_longs = " --directory ", .subcommand = "run"},
    {.name = "pipenv", .subcommand = "run"},
    {.name = "pdm", .value_options = "p", .value_longs = " --project ", .subcommand = "run"},
    {.name = "pipx", .value_longs = " --spec --python --pip-args ", .subcommand = "run", .packages = true},
    {.name = "conda",
     .value_options = "np",
     .value_longs = " --name --prefix --cwd ",
     .chdir_longs = " --cwd ",
     .subcommand = "run"},
    {.name = "tmux", .rest = rest_is::lines},
    {.name = "screen", .rest = rest_is::lines},
    {.name = "parallel", .input_commands = true, .rest = rest_is::lines},
});

// Shells that take a command string with -c.
constexpr auto kShells = std::to_array<std::string_view>(
    {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "posh", "yash", "fish", "csh", "tcsh"});

// find's actions that run a command: its words follow, up to ";" or "+".
constexpr auto kFindRunners = std::to_array<std::string_view>({"-exec", "-execdir", "-ok", "-okdir"});

bool listed(std::string_view blank_separated, std::string_view name) {
  for (std::size_t at = blank_separated.find(name); at != std::string_view::npos;
       at = blank_separated.find(name, at + 1)) {
    bool starts = at > 0 && blank_separated[at - 1] == ' ';
    bool ends = at + name.size() < blank_separated.size() && blank_separated[at + name.size()] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool has(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

// NAME=value, which env and sudo take before the program.
bool is_assignment(std::string_view text) {
  std::size_t eq = text.find('=');
  if (eq == 0 || eq == std::string_view::npos || (text[0] >= '0' && text[0] <= '9')) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Whether the shell may turn this unquoted text into other words: "[" alone is the test program.
bool may_glob(std::string_view text) {
  if (text.find_first_of("*?") != std::string_view::npos) return true;
  std::size_t open = text.find('[');
  if (open != std::string_view::npos && text.find(']', open + 1) != std::string_view::npos) return true;
  open = text.find('{');
  return open != std::string_view::npos && text.find('}', open + 1) != std::string_view::npos;
}

std::string program_name(std::string_view text) {
  std::size_t slash = text.rfind('/');
  return utf8::ascii_lower(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

const wrapper_row* find_wrapper(std::string_view name, std::span<const word> args) {
  auto row = std::find_if(kWrappers.begin(), kWrappers.end(), [&](const auto& r) {
    return r.name == name && (r.subcommand.empty() || (!args.empty() && args.front().text == r.subcommand));
  });
  return row == kWrappers.end() ? nullptr : &*row;
}

struct stepped {
  std::size_t next = 0;            // first word after the options
  std::vector<std::string> lines;  // command lines given as option values
  bool lookup = false;
  bool program_follows = false;  // a program option was given
  bool chdir = false;            // the program starts in another folder
};

// gdb runs a shell line given as "shell LINE" or "!LINE".
std::string_view debugger_shell_line(std::string_view command) {
  if (command.starts_with("shell ")) return command.substr(6);
  if (command.starts_with('!')) return command.substr(1);
  return command;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

stepped step_options(const wrapper_row& row, std::span<const word> words) {
  stepped out;
  std::size_t& i = out.next;
  bool options_anywhere = row.rest == rest_is::nothing;
  while (i < words.size()) {
    std::string_view t = words[i].text;
    if (row.single_dash_longs && t.size() > 1 && t[0] == '-' && t != "--") {
      std::string_view name = t.substr(t.starts_with("--") ? 1 : 0);
      std::size_t eq = name.find('=');
      std::string_view bare = name.substr(0, eq);
      bool line = listed(row.line_longs, bare);
      std::string_view value;
      if (eq != std::string_view::npos) {
        value = name.substr(eq + 1);
      } else if ((line || listed(row.value_longs, bare)) && i + 1 < words.size()) {
        value = words[++i].text;
      }
      if (line) out.lines.emplace_back(debugger_shell_line(value));
      ++i;
      continue;
    }
    if (t == "--") {
      ++i;
      out.program_follows = out.program_follows || !row.program_options.empty();
      break;
    }
    if (t == "-") {  // env's and su's old spelling of -i and -l
      ++i;
      continue;
    }
    if (t.size() < 2 || t[0] != '-') {
      if (!options_anywhere || out.program_follows) break;
      ++i;
      continue;
    }
    if (t.starts_with("--")) {
      std::size_t eq = t.find('=');
      std::string_view name = t.substr(0, eq);
      bool line = listed(row.line_longs, name);
      out.chdir = out.chdir || listed(row.chdir_longs, name);
      if (eq != std::string_view::npos) {
        if (line) out.lines.emplace_back(t.substr(eq + 1));
      } else if ((line || listed(row.value_longs, name)) && i + 1 < words.size()) {
        ++i;
        if (line) out.lines.push_back(words[i].text);
      }
      ++i;
      continue;
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
      if (has(row.lookup_options, t[k])) out.lookup = true;
      if (has(row.program_options, t[k])) out.program_follows = true;
      if (has(row.chdir_options, t[k])) out.chdir = true;
      bool line = has(row.line_options, t[k]);
      if (!line && !has(row.value_options, t[k])) continue;
      std::string value;
      if (k + 1 < t.size()) {
        value = t.substr(k + 1);
      } else if (i + 1 < words.size()) {
        value = words[++i].text;
      }
      if (line) out.lines.push_back(std::move(value));
      break;
    }
    ++i;
  }
  return out;
}

std::string joined(std::span<const word> words) {
  std::string line;
  for (const auto& w : words) {
    if (!line.empty()) line += ' ';
    line += w.text;
  }
  return line;
}

// "rimraf@5.0.1" and "@scope/tool@2" name the package's program without the version.
std::string package_program(std::string_view text) {
  std::size_t from = text.starts_with('@') ? text.find('/') : 0;
  std::size_t at = from == std::string_view::npos ? std::string_view::npos : text.find('@', from + 1);
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

// What a command writes to its output when the line shows it, for the next stage of a pipeline
// or a file: cat's here-document, echo's plain words.
std::optional<std::string> piped_text(const shell_words::simple_command& source) {
  const auto& words = source.words;
  if (words.empty()) return std::nullopt;
  if (words[0].text == "cat" && (words.size() == 1 || (words.size() == 2 && words[1].text == "-"))) return source.input;
  if (words[0].text != "echo" || source.input) return std::nullopt;
  std::string text;
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k].expands || words[k].globs || (k == 1 && words[k].text.starts_with('-'))) return std::nullopt;
    text += (k > 1 ? " " : "") + words[k].text;
  }
  return text + "\n";
}

bool changes_folder(std::string_view program) { return program == "cd" || program == "pushd" || program == "popd"; }

// The folder of one shell (the line's own, or a subshell's), as its cd, pushd and popd leave it.
struct folder_state {
  std::optional<std::string> folder = std::string();
  std::vector<std::optional<std::string>> stack;  // pushd's
  // After "a && cd x" the folder is x for the rest of that and-or list only: after it, a failed
  // "a" would have left it where it was.
  std::optional<std::size_t> until_list_ends;
};

class resolver {
 public:
  explicit resolver(reading& out) : out_(out) {}

  // Reads a line run in the shell of the command being resolved (current_), or the line itself.
  void read_line(std::string_view line, int nesting) {
    if (nesting > shell_words::kMaxNesting) {
      out_.too_deep = true;
      return;
    }
    auto read = shell_words::read_command_line(line, nesting);
    out_.complete = out_.complete && read.complete;
    out_.too_deep = out_.too_deep || read.too_deep;
    // Numbers of this reading's subshells and lists, apart from every other reading's.
    const int subshell_base = next_subshell_;
    next_subshell_ += read.subshells;
    const std::size_t list_base = next_list_;
    next_list_ += read.lists;
    const auto outer = current_;
    for (const auto& command : read.commands) {
      current_ = outer;
      for (int s : command.subshells) current_.scope.push_back(subshell_base + s);
      current_.list = list_base + command.list;
      current_.after_and = command.after_and;
      current_.uncertain = command.after_or || command.in_body || !command.functions.empty();
      current_.input = command.input;
      current_.piped = command.piped;
      if (!current_.input && command.pipe_source) current_.input = piped_text(read.commands[*command.pipe_source]);
      folder_state& state = state_for(current_.scope);
      if (state.until_list_ends && *state.until_list_ends != current_.list) state = {std::nullopt, {}, {}};
      current_.folder = state.folder;
      for (const auto& target : command.truncated)
        out_.truncated.push_back({target, current_.folder, piped_text(command)});
      resolve(command.words, command.functions, nesting);
    }
    current_ = outer;
  }

 private:
  reading& out_;
  // The command being resolved: the shell it runs in (its subshells, numbered apart for each
  // reading, after those of the line holding it), its list, how sure it is to run, its folder
  // and input.
  struct command_place {
    std::vector<int> scope;
    std::size_t list = 0;
    bool after_and = false;
    bool uncertain = false;
    std::optional<std::string> folder = std::string();
    std::optional<std::string> input;
    bool piped = false;
  };
  command_place current_;
  std::map<std::vector<int>, folder_state> scopes_;
  int next_subshell_ = 0;
  std::size_t next_list_ = 0;
  int folder_changes_ = 0;

  // A subshell starts where its parent shell is.
  folder_state& state_for(const std::vector<int>& scope) {
    if (auto found = scopes_.find(scope); found != scopes_.end()) return found->second;
    folder_state inherited;
    for (std::size_t n = scope.size(); n-- > 0;) {
      auto parent = scopes_.find(std::vector<int>(scope.begin(), scope.begin() + static_cast<std::ptrdiff_t>(n)));
      if (parent == scopes_.end()) continue;
      inherited = parent->second;
      inherited.until_list_ends.reset();
      break;
    }
    return scopes_.emplace(scope, std::move(inherited)).first->second;
  }

  // Reads a line another shell runs, in a subshell of the current command.
  void read_child_line(std::string_view line, int nesting) {
    const auto saved = current_;
    current_.scope.push_back(next_subshell_++);
    state_for(current_.scope).folder = current_.folder;
    read_line(line, nesting);
    current_ = saved;
  }

  void change_folder(std::string_view program, bool known, std::span<const word> args) {
    ++folder_changes_;
    folder_state& state = state_for(current_.scope);
    std::vector<const word*> operands;
    bool no_change = false;
    for (const auto& w : args) {
      std::string_view t = w.text;
      bool numbered = t.size() > 1 && (t[0] == '+' || t[0] == '-') && all_digits(t.substr(1));
      if (t.size() > 1 && t[0] == '-' && !numbered) {
        no_change = no_change || t == "-n";
        continue;
      }
      operands.push_back(&w);
    }
    std::optional<std::string> next;
    bool certain = known && !current_.uncertain && !no_change;
    if (program == "popd") {
      if (!operands.empty() || !certain) {
        certain = false;
      } else if (!state.stack.empty()) {
        next = state.stack.back();
        state.stack.pop_back();
      } else {
        next = state.folder;  // an empty stack: popd fails and stays
      }
    } else if (operands.empty()) {
      if (program == "cd") next = folder_join(state.folder, "~");  // pushd alone swaps: unknown
      else certain = false;
    } else {
      const word& to = *operands.front();
      bool numbered = to.text.size() > 1 && (to.text[0] == '+' || to.text[0] == '-');
      if (to.expands || to.globs || to.text == "-" || numbered) certain = false;
      else next = folder_join(state.folder, to.text);
      if (program == "pushd") state.stack.push_back(state.folder);
    }
    if (!certain || !next) {
      state = {std::nullopt, {}, {}};
      return;
    }
    state.folder = std::move(next);
    if (current_.after_and && !state.until_list_ends) state.until_list_ends = current_.list;
  }

  void add_run(std::string program, bool known, std::span<const word> args, const std::vector<std::string>& functions,
               std::optional<program_run::script_file> script = std::nullopt) {
    if (changes_folder(program)) change_folder(program, known, args);
    out_.runs.push_back({std::move(program), known, {args.begin(), args.end()}, functions, std::move(script),
                         current_.folder, current_.input, current_.piped});
  }

  void resolve(std::span<const word> words, const std::vector<std::string>& functions, int nesting) {
    std::vector<word> package_words;  // a runner's program word without its version
    while (!words.empty()) {
      const word& first = words.front();
      std::string name = program_name(first.text);
      auto args = words.subspan(1);
      // An expansion in the base name, or one holding the last slash ("$(echo /bin/rm)").
      bool known = !(first.globs && may_glob(name)) &&
                   !(first.expands && name.find_first_of("$`)}") != std::string::npos);
      if (!known) return add_run(std::move(name), false, args, functions);
      const wrapper_row* row = find_wrapper(name, args);
      if (row != nullptr && !row->subcommand.empty()) args = args.subspan(1);
      if (row == nullptr) {
        if (is_shell(name))
          return resolve_shell(std::move(name), args, functions, nesting);
        // After "alias r=rm" the word "r" runs rm: no later program word can be taken as read.
        bool defines_alias = name == "alias" && std::any_of(args.begin(), args.end(), [](const word& w) {
                               return w.text.find('=') != std::string::npos;
                             });
        std::optional<program_run::script_file> script;
        if ((name == "." || name == "source") && !args.empty()) {
          script = program_run::script_file{args.front()};
        } else if (first.text.find('/') != std::string::npos) {
          script = program_run::script_file{first, false};
        }
        add_run(name, !defines_alias, args, functions, std::move(script));
        if (name == "find") resolve_find_commands(args, functions, nesting);
        return;
      }
      if (row->rest == rest_is::lines) {
        for (const auto& w : args) read_child_line(w.text, nesting + 1);
      }
      if (row->input_commands && (row->rest == rest_is::nothing || std::all_of(args.begin(), args.end(), [](const word& w) {
                                    return w.text.starts_with('-') || all_digits(w.text);
                                  })))
        add_run(name, false, args, functions);
      if (row->rest == rest_is::lines) return;
      auto step = step_options(*row, args);
      bool again_chdir = false;
      std::size_t i = step.next;
      std::size_t operands = static_cast<std::size_t>(row->operands) +
                             (row->number_operand && i < args.size() && all_digits(args[i].text) ? 1 : 0);
      if (operands > 0 && i < args.size()) {
        // Options may follow the operands too (flock FILE -c LINE).
        i = std::min(i + operands, args.size());
        auto again = step_options(*row, args.subspan(i));
        i += again.next;
        step.lines.insert(step.lines.end(), again.lines.begin(), again.lines.end());
        step.lookup = step.lookup || again.lookup;
        step.program_follows = step.program_follows || again.program_follows;
        again_chdir = again.chdir;
      }
      for (const auto& line : step.lines) read_child_line(line, nesting + 1);
      if (step.lookup || (row->rest == rest_is::nothing && !step.program_follows)) return;
      if (step.chdir || again_chdir) current_.folder = std::nullopt;
      if (row->assignments)
        while (i < args.size() && is_assignment(args[i].text)) ++i;
      words = args.subspan(i);
      if (row->packages && !words.empty()) {
        std::vector<word> named(words.begin(), words.end());
        named.front().text = package_program(named.front().text);
        package_words = std::move(named);
        words = package_words;
      }
      if (row->rest == rest_is::line) {
        if (words.empty()) return;
        // eval runs its line in this very shell: a folder changed there is changed here.
        const int changes_before = folder_changes_;
        read_child_line(joined(words), nesting + 1);
        if (name == "eval" && folder_changes_ != changes_before) state_for(current_.scope) = {std::nullopt, {}, {}};
        return;
      }
    }
  }

  // sh [options] -c STRING [name [args…]]; without -c a script file, or commands from input.
  void resolve_shell(std::string name, std::span<const word> args, const std::vector<std::string>& functions,
                     int nesting) {
    std::size_t i = 0;
    bool command_string = false;
    bool from_input = false;  // -s: the commands come from input, the words after it are arguments
    bool no_exec = false;     // -n: the commands are read for their syntax, none is run
    while (i < args.size()) {
      std::string_view t = args[i].text;
      if (t == "--" || t == "-") {
        ++i;
        break;
      }
      if (t.size() < 2 || (t[0] != '-' && t[0] != '+')) break;
      if (t.starts_with("--command=")) return read_child_line(t.substr(10), nesting + 1);  // fish
      if (t.starts_with("--")) {
        if (t == "--command") command_string = true;
        i += (t == "--rcfile" || t == "--init-file") ? 2 : 1;
        continue;
      }
      bool takes_value = false;
      for (char c : t.substr(1)) {
        if (c == 'c' && t[0] == '-') command_string = true;
        if (c == 's' && t[0] == '-') from_input = true;
        if (c == 'n' && t[0] == '-') no_exec = true;
        if (c == 'o' || c == 'O') takes_value = true;
      }
      i += takes_value ? 2 : 1;
    }
    if (no_exec) return add_run(std::move(name), true, args, functions);
    if (command_string) {
      if (i < args.size()) read_child_line(args[i].text, nesting + 1);
      return;
    }
    // Commands read from input cannot be known from the line; a script file is read apart.
    std::optional<program_run::script_file> script;
    if (i < args.size() && !from_input) script = program_run::script_file{args[i]};
    add_run(std::move(name), script.has_value(), args, functions, std::move(script));
  }

  void resolve_find_commands(std::span<const word> args, const std::vector<std::string>& functions, int nesting) {
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (std::find(kFindRunners.begin(), kFindRunners.end(), args[k].text) == kFindRunners.end()) continue;
      std::size_t end = k + 1;
      while (end < args.size() && args[end].text != ";" && args[end].text != "+") ++end;
      if (nesting + 1 > shell_words::kMaxNesting) {
        out_.too_deep = true;
        return;
      }
      // -execdir runs the command in each found file's folder.
      const auto folder = current_.folder;
      if (args[k].text.ends_with("dir")) current_.folder = std::nullopt;
      resolve(args.subspan(k + 1, end - k - 1), functions, nesting + 1);
      current_.folder = folder;
      k = end;
    }
  }
};

}  // namespace

bool is_shell(std::string_view program) { return std::find(kShells.begin(), kShells.end(), program) != kShells.end(); }

std::optional<std::string> folder_join(const std::optional<std::string>& folder, std::string_view name) {
  std::string path;
  if (name.starts_with('/') || name == "~" || name.starts_with("~/")) {
    path = name;
  } else if (name.starts_with('~') || !folder) {
    return std::nullopt;
  } else {
    path = folder->empty() ? std::string(name) : *folder + "/" + std::string(name);
  }
  // cd follows names as written: "link/.." is the folder holding link.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal == "." ? std::string() : normal;
}

reading read_program_runs(std::string_view line) {
  reading out;
  resolver(out).read_line(line, 0);
  return out;
}

}  // namespace corvane::program_runs
