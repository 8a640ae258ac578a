#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/program_runs.hpp"

namespace corvane::task_runners {

// Task runners (make; npm, yarn, pnpm and bun running package.json scripts; deno's tasks) carry
// out shell lines written in a file of their folder. These read which lines a run would carry out, so that the
// command tool judges them as it judges the line itself. Pure; safe from any thread.

enum class runner { make, package_scripts, deno_tasks };

// What a run of a task runner asks for, read from its own words.
struct task_request {
  runner kind = runner::make;
  // The folder it works in, as program_run::folder (make -C, npm --prefix, yarn --cwd, pnpm -C).
  std::optional<std::string> folder;
  // make -f FILE, each read in turn as one makefile (deno --config: its configuration file);
  // none: the first of make's own names.
  std::vector<shell_words::word> files;
  // make's goals, or the one script asked for (npm run NAME, yarn NAME…).
  std::vector<std::string> goals;
  // make NAME=value on its command line: these win over the makefile's own values.
  std::vector<std::pair<std::string, std::string>> overrides;
  // The package's own lifecycle scripts an install runs first (npm install, npm ci, yarn, pnpm
  // install, bun install), in the order it runs them, each only when the package has it. Those of
  // its dependencies are not known before they are fetched.
  std::vector<std::string> lifecycle;
  // A JavaScript or TypeScript file the runner carries out itself (bun run tidy.ts), named as the
  // line names it: no package.json is read for it.
  std::optional<shell_words::word> code_file;
  // Words passed on to the script (npm run NAME -- ARGS), as the shell gave them.
  std::vector<shell_words::word> passed;
  // make -n, -q, -t: only the lines that run anyway ("+" lines, $(MAKE)) are carried out.
  bool dry_run = false;
  // make -e: the environment wins over the makefile's values.
  bool environment_first = false;
  // yarn and pnpm run a program of that name when the package has no such script.
  bool falls_back_to_program = false;
  // Its own words already hide what it runs: a goal or folder known only when the line runs,
  // make --eval, a workspace or recursive run over other packages.
  bool unknowable = false;
};

// The request of a run of make, npm, yarn, pnpm or bun that carries out scripts (an install runs
// the package's lifecycle scripts); nothing for any other run (yarn add, npm install -g,
// --ignore-scripts…) and for make's --help and --version.
std::optional<task_request> task_request_of(const program_runs::program_run& run);

// The line that runs a request's code file as node would, the passed words appended.
std::string code_file_line(const task_request& request);

// What the run would carry out: shell lines, each for a shell of its own in the run's folder.
// Nothing when the file is too involved to follow (conditionals around what runs, functions
// other than make's text functions, suffix rules it would use, values the environment may set).
using lines = std::optional<std::vector<std::string>>;

// Whether a value may come from outside the makefile: set in the environment, or by the line.
using outside_check = std::function<bool(std::string_view name)>;
// Whether a file of that name, in the folder make works in, is there.
using file_check = std::function<bool(std::string_view name)>;

// What make finds in the folder it works in, each name relative to it.
struct make_folder {
  outside_check set_outside;
  file_check file_there;
  // The files a pattern matches there ($(wildcard …), "include *.mk"), sorted; a name without a
  // pattern only when it is there. Nothing when they cannot be listed.
  std::function<std::optional<std::vector<std::string>>(std::string_view pattern)> matching;
  // The text of a makefile there that an include names; nothing when it is not there. Too long a
  // file comes back longer than the script cap, so that it shows.
  std::function<std::optional<std::string>(std::string_view name)> read;
};

lines recipe_lines(std::string_view makefile, const task_request& request, const make_folder& folder);

// A package.json's scripts: the lifecycle scripts asked for, then the one asked for with its
// "pre" and "post" scripts, the passed words appended to it, quoted for the shell. Nothing when
// the text is no package.json.
lines script_lines(std::string_view package_json, const task_request& request, const file_check& file_there);

// The workspace patterns of a package.json ("workspaces": […] or {"packages": […]}): an install
// in that root runs its workspaces' lifecycle scripts too. Empty without any; nothing when the
// text is no package.json or the member is not a list of texts.
std::optional<std::vector<std::string>> workspace_patterns(std::string_view package_json);

// A deno.json or deno.jsonc's task (its comments and trailing commas allowed): the tasks it
// depends on first, then its own command with the passed words appended. `has_task` tells
// whether the file names that task at all (deno then runs the package.json script of the name).
// Nothing when the text is no configuration deno reads.
lines deno_task_lines(std::string_view config, const task_request& request, bool& has_task);

// deno's names for its configuration file, tried in this order in each folder.
inline constexpr std::string_view kDenoConfigNames[] = {"deno.json", "deno.jsonc"};

// make's own names for its file, tried in this order.
inline constexpr std::string_view kMakefileNames[] = {"GNUmakefile", "makefile", "Makefile"};

}  // namespace corvane::task_runners
