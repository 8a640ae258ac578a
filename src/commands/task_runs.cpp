#include "commands/task_runs.hpp"

#include <glob.h>

#include <cstdlib>
#include <filesystem>
#include <span>

#include "commands/command_files.hpp"
#include "commands/task_runners.hpp"
#include "tools/bodies/fs_util.hpp"

namespace corvane::task_runs {

namespace {

using task_runners::task_request;

std::string joined(const std::string& folder, std::string_view name) {
  if (name.starts_with('/') || folder.empty()) return std::string(name);
  return folder + "/" + std::string(name);
}

// Past this many names a $(wildcard …) is no quick makefile to read before it runs.
constexpr std::size_t kMostMatches = 10000;

// The files a make pattern matches in make's folder, named as make names them (relative to it
// when the pattern is), sorted as make's $(wildcard …) gives them.
std::optional<std::vector<std::string>> matching_files(const std::string& base, std::string_view pattern) {
  const std::string full = joined(base, pattern);
  if (holds_nul(full)) return std::nullopt;
  glob_t found{};
  const int result = ::glob(full.c_str(), 0, nullptr, &found);
  std::optional<std::vector<std::string>> out;
  if (result == GLOB_NOMATCH) out.emplace();
  if (result == 0 && found.gl_pathc <= kMostMatches) {
    out.emplace();
    const std::size_t cut = pattern.starts_with('/') || base.empty() ? 0 : base.size() + 1;
    for (std::size_t k = 0; k < found.gl_pathc; ++k) out->emplace_back(std::string(found.gl_pathv[k]).substr(cut));
  }
  ::globfree(&found);
  return out;
}

std::optional<carried_out> make_lines(const task_request& request, std::string_view line) {
  carried_out out{.folder = request.folder};
  auto base = command_files::folder_here(request.folder);
  if (!base) return out;
  std::string makefile, text;
  // Without a makefile, make has its built-in rules alone; one it cannot read asks.
  for (std::string_view name : task_runners::kMakefileNames) {
    if (!request.files.empty()) break;
    const std::string path = joined(*base, name);
    if (command_files::read_regular(path, command_files::kScriptCap, makefile)) break;
    if (path_exists(path)) return out;
  }
  for (const auto& file : request.files) {
    auto path = command_files::known_path(file, request.folder);
    if (!path || !command_files::read_regular(*path, command_files::kScriptCap, text)) return out;
    makefile += text + "\n";
  }
  if (makefile.size() > command_files::kScriptCap) return out;
  // make takes every variable of its environment; the line may set one for it too.
  auto set_outside = [line](std::string_view name) {
    return std::getenv(std::string(name).c_str()) != nullptr || line.find(std::string(name) + "=") != std::string_view::npos;
  };
  task_runners::make_folder folder;
  folder.set_outside = set_outside;
  folder.file_there = [&](std::string_view name) { return regular_file_exists(joined(*base, name)); };
  folder.matching = [&](std::string_view pattern) { return matching_files(*base, pattern); };
  folder.read = [&](std::string_view name) -> std::optional<std::string> {
    std::string included;
    if (!command_files::read_regular(joined(*base, name), command_files::kScriptCap, included)) return std::nullopt;
    return included;
  };
  auto lines = task_runners::recipe_lines(makefile, request, folder);
  out.followed = lines.has_value();
  if (lines) out.lines = std::move(*lines);
  return out;
}

struct found_file {
  std::string folder;  // without a separator at its end
  std::string path;
};

// The nearest file of one of these names (tried in order in each folder) from the folder `base`
// (command_files::folder_here) upwards, as npm and deno look for theirs.
std::optional<found_file> nearest_file(const std::string& base, std::span<const std::string_view> names) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder = fs::absolute(base.empty() ? fs::path(".") : fs::path(base), error).lexically_normal();
  if (error) return std::nullopt;
  for (; !folder.empty(); folder = folder.parent_path()) {
    std::string dir = folder.string();
    while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
    for (std::string_view name : names)
      if (std::string path = joined(dir, name); path_exists(path)) return found_file{dir, path};
    if (folder == folder.root_path()) break;
  }
  return std::nullopt;
}

std::string sh_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Past this many workspaces an install is no quick job to look through: it asks.
constexpr std::size_t kMostWorkspaces = 256;

// An install in a workspace root links its workspaces and runs their lifecycle scripts too, each
// in its workspace's folder: added to `out` as lines that go there first. False when they cannot
// be followed (a pattern this reading does not match as npm does, a workspace unreadable).
bool add_workspace_lines(const std::string& root, std::string_view package_json, const task_request& request,
                         carried_out& out) {
  auto patterns = task_runners::workspace_patterns(package_json);
  if (!patterns) return false;
  task_request lifecycle = request;
  lifecycle.goals.clear();
  lifecycle.passed.clear();
  std::size_t seen = 0;
  for (const auto& pattern : *patterns) {
    // "**", negations and names outside the root are npm's own matching: not followed here.
    if (pattern.find("**") != std::string::npos || pattern.starts_with('!') || pattern.starts_with('/') ||
        pattern.find("..") != std::string::npos || holds_nul(pattern))
      return false;
    const std::string full = joined(root.empty() ? std::string(".") : root, pattern);
    glob_t found{};
    const int result = ::glob(full.c_str(), GLOB_ONLYDIR, nullptr, &found);
    bool followed = result == 0 || result == GLOB_NOMATCH;
    for (std::size_t k = 0; followed && result == 0 && k < found.gl_pathc; ++k) {
      const std::string folder = found.gl_pathv[k];
      std::string text;
      if (++seen > kMostWorkspaces) {
        followed = false;
        break;
      }
      // A folder without a package is no workspace.
      if (!command_files::read_regular(joined(folder, "package.json"), command_files::kScriptCap, text)) continue;
      auto file_there = [&](std::string_view name) { return regular_file_exists(joined(folder, name)); };
      auto lines = text.size() > command_files::kScriptCap ? std::nullopt
                                                            : task_runners::script_lines(text, lifecycle, file_there);
      if (!lines) {
        followed = false;
        break;
      }
      for (const auto& line : *lines) out.lines.push_back("cd " + sh_quoted(folder) + "\n" + line);
    }
    ::globfree(&found);
    if (!followed) return false;
  }
  return true;
}

// npm, yarn, pnpm and bun find the package from the folder they start in upwards, and run its
// scripts in the package's own folder.
std::optional<carried_out> package_lines(const task_request& request) {
  carried_out out;
  auto base = command_files::folder_here(request.folder);
  if (!base) return out;
  constexpr std::string_view kPackage[] = {"package.json"};
  auto package = nearest_file(*base, kPackage);
  // An install with no package around it has no scripts of its own to run.
  if (!package) out.followed = request.goals.empty();
  std::string text;
  if (!package || !command_files::read_regular(package->path, command_files::kScriptCap, text) ||
      text.size() > command_files::kScriptCap)
    return out;
  auto file_there = [&](std::string_view name) { return regular_file_exists(joined(package->folder, name)); };
  auto lines = task_runners::script_lines(text, request, file_there);
  out.followed = lines.has_value() && !request.unknowable;
  if (lines) out.lines = std::move(*lines);
  out.folder = package->folder;
  if (out.followed && !request.lifecycle.empty())
    out.followed = add_workspace_lines(package->folder, text, request, out);
  return out;
}

// deno finds its configuration from the folder it starts in upwards (or is told it) and runs a
// task in the configuration's folder; a task it does not name is a package.json script of that name.
std::optional<carried_out> deno_lines(const task_request& request) {
  carried_out out;
  std::optional<found_file> config;
  if (!request.files.empty()) {
    auto path = command_files::known_path(request.files.front(), request.folder);
    if (!path) return out;
    config = found_file{std::filesystem::path(*path).parent_path().string(), *path};
  } else {
    auto base = command_files::folder_here(request.folder);
    if (!base) return out;
    config = nearest_file(*base, task_runners::kDenoConfigNames);
  }
  if (!config) return package_lines(request);
  std::string text;
  if (!command_files::read_regular(config->path, command_files::kScriptCap, text) || text.size() > command_files::kScriptCap)
    return out;
  bool has_task = false;
  auto lines = task_runners::deno_task_lines(text, request, has_task);
  if (lines && !has_task) return package_lines(request);
  out.followed = lines.has_value();
  if (lines) out.lines = std::move(*lines);
  out.folder = config->folder;
  return out;
}

}  // namespace

std::optional<carried_out> lines_carried_out(const program_runs::program_run& run, std::string_view line) {
  auto request = task_runners::task_request_of(run);
  if (!request) return std::nullopt;
  if (request->unknowable) return carried_out{};
  if (request->kind == task_runners::runner::make) return make_lines(*request, line);
  if (request->kind == task_runners::runner::deno_tasks) return deno_lines(*request);
  if (request->code_file) return carried_out{true, {task_runners::code_file_line(*request)}, request->folder};
  return package_lines(*request);
}

}  // namespace corvane::task_runs
