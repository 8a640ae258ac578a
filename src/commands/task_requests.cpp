#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "commands/task_runners.hpp"

// What a task runner was asked for, read from its own words: make's options, goals and variable
// overrides; the script that npm, yarn or pnpm run.

namespace corvane::task_runners {
namespace {

using shell_words::word;
using program_runs::program_run;

bool listed(std::string_view blank_separated, std::string_view name) {
  return blank_separated.find(" " + std::string(name) + " ") != std::string_view::npos;
}

bool is_number(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// NAME=value (or NAME:=value) among make's words.
std::optional<std::pair<std::string, std::string>> make_assignment(std::string_view text) {
  std::size_t eq = text.find('=');
  if (eq == 0 || eq == std::string_view::npos) return std::nullopt;
  std::size_t name_end = eq;
  while (name_end > 0 && (text[name_end - 1] == ':' || text[name_end - 1] == '+' || text[name_end - 1] == '?')) --name_end;
  std::string_view name = text.substr(0, name_end);
  if (name.empty() || name.find_first_of(" \t$") != std::string_view::npos) return std::nullopt;
  return std::pair{std::string(name), std::string(text.substr(eq + 1))};
}

// make [options] [NAME=value…] [goals…]. -C folders add up; -f files are read from the last of
// them. -j and -l take a value only when it is a number.
std::optional<task_request> make_request(const program_run& run) {
  task_request out;
  out.kind = runner::make;
  out.folder = run.folder;
  std::vector<word> files;
  auto change_folder = [&](const word& to) {
    out.folder = to.expands || to.globs ? std::nullopt : program_runs::folder_join(out.folder, to.text);
  };
  auto take_value = [&](std::string_view option, const word& value) {
    if (option == "-C" || option == "--directory") change_folder(value);
    else if (option == "-f" || option == "--file" || option == "--makefile") files.push_back(value);
    else if (option == "-E" || option == "--eval") out.unknowable = true;
  };
  const auto& args = run.args;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const word& w = args[i];
    std::string_view t = w.text;
    if (!options_end && t == "--") {
      options_end = true;
    } else if (!options_end && t.starts_with("--")) {
      std::size_t eq = t.find('=');
      std::string_view name = t.substr(0, eq);
      if (name == "--help" || name == "--version") return std::nullopt;
      if (name == "--just-print" || name == "--dry-run" || name == "--recon" || name == "--question" ||
          name == "--touch")
        out.dry_run = true;
      if (name == "--environment-overrides") out.environment_first = true;
      if (eq != std::string_view::npos) {
        word value = w;
        value.text = t.substr(eq + 1);
        take_value(name, value);
      } else if (listed(" --directory --file --makefile --eval --include-dir --old-file --assume-old --new-file "
                        "--assume-new --what-if ",
                        name) &&
                 i + 1 < args.size()) {
        take_value(name, args[++i]);
      } else if ((name == "--jobs" || name == "--load-average") && i + 1 < args.size() && is_number(args[i + 1].text)) {
        ++i;
      }
    } else if (!options_end && t.size() > 1 && t[0] == '-') {
      for (std::size_t k = 1; k < t.size(); ++k) {
        const char c = t[k];
        std::string option{'-', c};
        std::string_view rest = t.substr(k + 1);
        if (c == 'h' || c == 'v') return std::nullopt;
        if (c == 'n' || c == 'q' || c == 't') out.dry_run = true;
        if (c == 'e') out.environment_first = true;
        if (std::string_view("CfIoWE").find(c) != std::string_view::npos) {
          if (!rest.empty()) {
            word value = w;
            value.text = rest;
            take_value(option, value);
          } else if (i + 1 < args.size()) {
            take_value(option, args[++i]);
          }
          break;
        }
        if (c == 'O') break;  // its value is always attached
        if (c == 'j' || c == 'l') {
          if (rest.empty() && i + 1 < args.size() && is_number(args[i + 1].text)) ++i;
          if (!rest.empty()) break;
        }
      }
    } else if (auto assigned = make_assignment(t)) {
      if (w.expands) out.unknowable = true;
      out.overrides.push_back(std::move(*assigned));
    } else {
      if (w.expands || w.globs) out.unknowable = true;
      out.goals.push_back(w.text);
    }
  }
  out.files = std::move(files);
  return out;
}

// The words after the script's name that reach the script: for npm those after "--" and the
// plain ones before it (its own options it keeps); yarn and pnpm pass on every word.
std::vector<word> passed_words(std::span<const word> rest, bool npm) {
  std::vector<word> out;
  bool after_separator = false;
  for (const word& w : rest) {
    if (!after_separator && w.text == "--") {
      after_separator = true;
      continue;
    }
    if (npm && !after_separator && w.text.starts_with('-')) continue;
    out.push_back(w);
  }
  return out;
}

// What a package manager's words ask for, after its own leading options are stepped over.
struct package_manager {
  std::string_view program;
  std::string_view folder_options;   // each between blanks: the folder it works in
  std::string_view value_options;    // each between blanks: options taking the next word
  std::string_view spread_options;   // each between blanks: runs over other packages
  std::string_view run_verbs;        // the verbs followed by a script's name
  std::string_view script_verbs;     // verbs that are themselves a script's name
  std::string_view own_verbs;        // its other commands: no script (blank: every other word is one)
  std::string_view install_verbs;    // installs that run the package's lifecycle scripts
  std::string_view install_scripts;  // those scripts, in the order they run
  std::string_view test_installs;    // installs that run the test script after (npm it)
  bool npm = false;
  bool bare_installs = false;        // the program alone installs (yarn)
  bool runs_code_files = false;      // a JavaScript or TypeScript file in a script's place runs (bun)
  std::string_view code_options = {};  // options giving code to run on the line: an interpreter's run
};

// npm 7 and later run prepublish on a plain install still; yarn 1 does so too.
constexpr std::string_view kNpmInstallScripts = " preinstall install postinstall prepublish preprepare prepare postprepare ";
constexpr std::string_view kYarnInstallScripts = " preinstall install postinstall prepublish prepare ";
constexpr std::string_view kPnpmInstallScripts = " preinstall install postinstall preprepare prepare postprepare ";

constexpr auto kPackageManagers = std::to_array<package_manager>({
    {.program = "npm",
     .folder_options = " --prefix -C ",
     .value_options = " --loglevel --registry --cache --userconfig --globalconfig --script-shell -w --workspace ",
     .spread_options = " -w --workspace --workspaces -ws --script-shell ",
     .run_verbs = " run run-script rum urn ",
     .script_verbs = " test tst t start stop restart ",
     .own_verbs = "",
     .install_verbs = " install i in ins inst insta instal isnt isnta isntal isntall add ci clean-install ic "
                      "install-clean isntall-clean install-test it install-ci-test cit ",
     .install_scripts = kNpmInstallScripts,
     .test_installs = " install-test it install-ci-test cit ",
     .npm = true},
    {.program = "yarn",
     .folder_options = " --cwd ",
     .value_options = " --modules-folder --cache-folder --registry --network-timeout --mutex --use-yarnrc ",
     .spread_options = " workspace workspaces ",
     .run_verbs = " run ",
     .script_verbs = "",
     .own_verbs = " add install remove upgrade up init info list why config cache global link unlink outdated publish "
                  "version audit bin create dlx exec node import licenses login logout owner pack policies tag team "
                  "generate-lock-entry check autoclean help self-update set constraints explain npm patch "
                  "patch-commit plugin rebuild search stage dedupe upgrade-interactive ",
     .install_verbs = " install ",
     .install_scripts = kYarnInstallScripts,
     .bare_installs = true},
    {.program = "pnpm",
     .folder_options = " -C --dir ",
     .value_options = " --filter -F --reporter --loglevel --store-dir --virtual-store-dir ",
     .spread_options = " -r --recursive --filter -F -w --workspace-root ",
     .run_verbs = " run run-script ",
     .script_verbs = " test t tst start stop restart ",
     .own_verbs = " add install i update up upgrade remove rm un uninstall link ln unlink import rebuild rb prune "
                  "fetch install-test it patch patch-commit patch-remove audit list ls ll la outdated why licenses "
                  "exec dlx create env init publish pack store root bin setup server config c get set deploy doctor "
                  "help recursive multi m ",
     .install_verbs = " install i install-test it ",
     .install_scripts = kPnpmInstallScripts,
     .test_installs = " install-test it "},
    {.program = "bun",
     .folder_options = " --cwd ",
     .value_options = " --config -c --env-file --preload -r --require --import --tsconfig-override --define -d "
                      "--loader -l --main-fields --conditions --port ",
     .spread_options = " --filter -F --workspaces ",
     .run_verbs = " run ",
     .script_verbs = "",
     .own_verbs = " install i add a remove rm uninstall update outdated link unlink pm build init create c upgrade x "
                  "test repl exec publish patch patch-commit audit info why completions discord help feedback "
                  "getcompletes ",
     .install_verbs = " install i ",
     .install_scripts = kPnpmInstallScripts,
     .runs_code_files = true,
     .code_options = " -e --eval -p --print "},
});

// The scripts named between blanks, in order.
std::vector<std::string> names_in(std::string_view blank_separated) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < blank_separated.size()) {
    std::size_t end = std::min(blank_separated.find(' ', at), blank_separated.size());
    if (end > at) out.emplace_back(blank_separated.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// An install of the package the folder holds: its lifecycle scripts, unless it installs
// elsewhere (globally) or is told to run no scripts.
std::optional<task_request> install_request(const package_manager& pm, task_request out, std::string_view verb,
                                            std::span<const word> words) {
  for (const word& w : words) {
    std::string_view t = w.text;
    if (t == "-g" || t == "--global" || t == "--location=global" || t == "--ignore-scripts" ||
        t == "--ignore-scripts=true")
      return std::nullopt;
  }
  out.lifecycle = names_in(pm.install_scripts);
  if (listed(pm.test_installs, verb)) out.goals = {"test"};
  return out;
}

// bun runs a JavaScript or TypeScript file named in a script's place.
bool names_code_file(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return true;
  for (std::string_view suffix : {".js", ".mjs", ".cjs", ".jsx", ".ts", ".mts", ".cts", ".tsx"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  return false;
}

std::optional<task_request> package_request(const package_manager& pm, const program_run& run) {
  task_request out;
  out.kind = runner::package_scripts;
  out.folder = run.folder;
  // The folder options count wherever they stand before "--" (npm install --prefix X, bun
  // install --cwd X), and are no script's name or passed word.
  std::vector<word> args;
  for (std::size_t i = 0; i < run.args.size(); ++i) {
    std::string_view t = run.args[i].text;
    if (t == "--") {
      args.insert(args.end(), run.args.begin() + static_cast<std::ptrdiff_t>(i), run.args.end());
      break;
    }
    std::string_view name = t.substr(0, t.find('='));
    if (!t.starts_with('-') || !listed(pm.folder_options, name)) {
      args.push_back(run.args[i]);
      continue;
    }
    word to = run.args[i];
    if (name.size() < t.size()) to.text = t.substr(name.size() + 1);
    else if (i + 1 < run.args.size()) to = run.args[++i];
    out.folder = to.expands || to.globs ? std::nullopt : program_runs::folder_join(run.folder, to.text);
  }
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (!t.starts_with('-')) break;
    std::string_view name = t.substr(0, t.find('='));
    if (listed(pm.code_options, name) || listed(" --version -v --help -h ", name)) return std::nullopt;
    if (listed(pm.spread_options, name)) out.unknowable = true;
    bool attached = name.size() < t.size();
    if (listed(pm.folder_options, name)) {
      word to = args[i];
      if (attached) to.text = t.substr(name.size() + 1);
      else if (i + 1 < args.size()) to = args[++i];
      out.folder = to.expands || to.globs ? std::nullopt : program_runs::folder_join(run.folder, to.text);
    } else if (!attached && listed(pm.value_options, name)) {
      ++i;
    }
  }
  if (i >= args.size()) {
    if (pm.bare_installs) return install_request(pm, std::move(out), "", args);
    return std::nullopt;
  }
  const word& verb = args[i];
  std::span<const word> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  if (listed(pm.spread_options, verb.text)) {
    out.unknowable = true;
    return out;
  }
  if (listed(pm.install_verbs, verb.text)) return install_request(pm, std::move(out), verb.text, args);
  // A script's name, or with bun a code file in its place.
  auto script_named = [&](const word& name, std::span<const word> after, bool npm) {
    if (name.expands || name.globs) out.unknowable = true;
    if (pm.runs_code_files && names_code_file(name.text)) out.code_file = name;
    else out.goals = {name.text};
    out.passed = passed_words(after, npm);
    return out;
  };
  if (listed(pm.run_verbs, verb.text)) {
    auto name = std::find_if(rest.begin(), rest.end(), [](const word& w) { return !w.text.starts_with('-'); });
    if (name == rest.end()) return std::optional<task_request>();  // lists the scripts
    out.falls_back_to_program = pm.runs_code_files;
    return std::optional(script_named(*name, std::span<const word>(name + 1, rest.end()), pm.npm));
  }
  if (listed(pm.script_verbs, verb.text)) {
    out.goals = {verb.text == "t" || verb.text == "tst" ? "test" : verb.text};
    out.passed = passed_words(rest, pm.npm);
    return out;
  }
  if (pm.own_verbs.empty() || listed(pm.own_verbs, verb.text)) return std::nullopt;
  out.falls_back_to_program = true;
  return script_named(verb, rest, false);
}

// deno task [options] NAME [words…]: every word after the name goes to the task.
std::optional<task_request> deno_request(const program_run& run) {
  const auto& args = run.args;
  if (args.empty() || args[0].text != "task") return std::nullopt;
  task_request out;
  out.kind = runner::deno_tasks;
  out.folder = run.folder;
  std::size_t i = 1;
  for (; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (!t.starts_with('-')) break;
    std::string_view name = t.substr(0, t.find('='));
    const bool attached = name.size() < t.size();
    std::optional<word> value;
    if (attached) {
      value = args[i];
      value->text = t.substr(name.size() + 1);
    } else if (listed(" -c --config --cwd --filter -f --node-modules-dir --lock --cert ", name) && i + 1 < args.size()) {
      value = args[++i];
    }
    // --eval runs its words as a task's command; --recursive and --filter run other packages' tasks.
    if (listed(" --eval -r --recursive -f --filter ", name)) out.unknowable = true;
    if ((name == "-c" || name == "--config") && value) out.files = {*value};
    if (name == "--cwd" && value)
      out.folder = value->expands || value->globs ? std::nullopt : program_runs::folder_join(run.folder, value->text);
  }
  if (i >= args.size()) return std::nullopt;  // lists the tasks
  if (args[i].expands || args[i].globs) out.unknowable = true;
  out.goals = {args[i].text};
  out.passed.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return out;
}

}  // namespace

std::optional<task_request> task_request_of(const program_run& run) {
  if (!run.known) return std::nullopt;
  if (run.program == "make" || run.program == "gmake") return make_request(run);
  if (run.program == "deno") return deno_request(run);
  for (const auto& pm : kPackageManagers)
    if (run.program == pm.program) return package_request(pm, run);
  return std::nullopt;
}

}  // namespace corvane::task_runners
