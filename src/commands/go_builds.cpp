#include "commands/go_builds.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/command_files.hpp"

namespace corvane::go_builds {
namespace {

namespace fs = std::filesystem;
using shell_words::word;
using command_danger::overwrite;

// The build flags that take the next word as their value (a bool flag never does).
constexpr std::string_view kValueFlags =
    " -C -o -p -asmflags -buildmode -compiler -gccgoflags -gcflags -installsuffix -ldflags -mod -modfile -overlay "
    "-pgo -pkgdir -tags -toolexec -covermode -coverpkg -exec ";

// Past this many files a package is no quick job to look through: it counts as a program.
constexpr int kMostPackageFiles = 1000;

bool listed(std::string_view blank_separated, std::string_view name) {
  return blank_separated.find(" " + std::string(name) + " ") != std::string_view::npos;
}

struct build_words {
  std::optional<word> folder;  // -C
  std::optional<word> output;  // -o
  bool output_read = false;    // as "-o FILE", which every program's output option is read as already
  bool prints_only = false;    // -n
  std::vector<word> packages;
};

// go build [-C dir] [flags] [packages]: go's flag reading stops at the first word that is none.
std::optional<build_words> read_words(const program_runs::program_run& run) {
  const auto& args = run.args;
  if (args.empty() || args[0].text != "build") return std::nullopt;
  build_words out;
  std::size_t i = 1;
  for (; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "--") {
      ++i;
      break;
    }
    if (t.size() < 2 || t[0] != '-') break;
    std::string_view bare = t.substr(t.starts_with("--") ? 2 : 1);
    std::size_t eq = bare.find('=');
    const std::string name = "-" + std::string(bare.substr(0, eq));
    std::optional<word> value;
    if (eq != std::string_view::npos) {
      value = args[i];
      value->text = bare.substr(eq + 1);
    } else if (listed(kValueFlags, name) && i + 1 < args.size()) {
      value = args[++i];
    }
    if (name == "-C") out.folder = value;
    else if (name == "-o") {
      out.output = value;
      out.output_read = t == "-o";
    }
    else if (name == "-n" && (!value || value->text == "true")) out.prints_only = true;
  }
  out.packages.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end());
  return out;
}

word unknown() { return word{"*", true, false}; }

// "v2", "v10": a major version at the end of an import path names no program.
bool is_version_element(std::string_view element) {
  if (element.size() < 2 || element[0] != 'v' || element[1] == '0' || (element[1] == '1' && element.size() == 2))
    return false;
  return std::all_of(element.begin() + 1, element.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The program's name for a package of this import path: its last element that is no major version.
std::string program_name(std::string_view import_path) {
  while (import_path.ends_with('/')) import_path.remove_suffix(1);
  std::size_t slash = import_path.rfind('/');
  std::string_view element = import_path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (slash != std::string_view::npos && is_version_element(element)) return program_name(import_path.substr(0, slash));
  return std::string(element);
}

// The name a Go file's package clause gives, past its comments; empty when there is none.
std::string package_clause(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string_view::npos) return {};
    if (text.substr(at, 2) == "//") {
      at = text.find('\n', at);
      if (at == std::string_view::npos) return {};
    } else if (text.substr(at, 2) == "/*") {
      at = text.find("*/", at + 2);
      if (at == std::string_view::npos) return {};
      at += 2;
    } else if (text.substr(at, 8) == "package " || text.substr(at, 8) == "package\t") {
      std::size_t start = text.find_first_not_of(" \t", at + 8);
      if (start == std::string_view::npos) return {};
      std::size_t end = text.find_first_of(" \t\r\n;/", start);
      return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    } else {
      return {};
    }
  }
  return {};
}

enum class package_kind { program, library, none };

// Whether the Go files of a folder make a program: any of them in package main (test files and
// those go leaves out aside). One that cannot be read, or too many to look through, counts as one.
package_kind kind_of_folder(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error), end;
  if (error) return package_kind::program;
  package_kind kind = package_kind::none;
  int seen = 0;
  for (; it != end; it.increment(error)) {
    if (error || ++seen > kMostPackageFiles) return package_kind::program;
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".go") || name.ends_with("_test.go") || name.starts_with('.') || name.starts_with('_')) continue;
    std::string text;
    if (!command_files::read_regular(it->path().string(), command_files::kScriptCap, text)) continue;
    const std::string package = package_clause(text);
    if (package.empty() || package == "main") return package_kind::program;
    kind = package_kind::library;
  }
  return error ? package_kind::program : kind;
}

// The one package a "DIR/..." pattern matches, when it matches exactly one: the folders below
// DIR holding Go files, as go walks them (no "testdata", "vendor", hidden or "_" folders, no
// module of its own). Several, none, or a tree too large to look through: nothing.
std::optional<fs::path> only_package_below(const fs::path& root) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end;
  if (error) return std::nullopt;
  std::optional<fs::path> found;
  auto holds_go_files = [&](const fs::path& folder) {
    std::error_code e;
    for (fs::directory_iterator files(folder, e), none; !e && files != none; files.increment(e)) {
      const std::string name = files->path().filename().string();
      if (name.ends_with(".go") && !name.ends_with("_test.go") && !name.starts_with('.') && !name.starts_with('_'))
        return true;
    }
    return false;
  };
  if (holds_go_files(root)) found = root;
  int seen = 0;
  for (; !error && it != end; it.increment(error)) {
    if (++seen > kMostPackageFiles * 10) return std::nullopt;
    if (!it->is_directory(error)) continue;
    const std::string name = it->path().filename().string();
    if (name.starts_with('.') || name.starts_with('_') || name == "testdata" || name == "vendor" ||
        fs::exists(it->path() / "go.mod", error)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!holds_go_files(it->path())) continue;
    if (found) return std::nullopt;
    found = it->path();
  }
  if (error) return std::nullopt;
  return found;
}

// The import path's last element of the package in `folder`: the module's path from its go.mod
// (found from the folder upwards) and the folder's place below it; without one, the folder's name.
std::optional<std::string> folder_program_name(const fs::path& folder) {
  std::string text;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (command_files::read_regular((at / "go.mod").string(), command_files::kScriptCap, text)) {
      std::string_view rest = text;
      while (!rest.empty()) {
        std::size_t eol = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(std::min(eol + 1, rest.size()));
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with("module ") && !line.starts_with("module\t")) continue;
        line.remove_prefix(7);
        line = line.substr(0, line.find("//"));
        while (!line.empty() && std::string_view(" \t\r\"`").find(line.front()) != std::string_view::npos) line.remove_prefix(1);
        while (!line.empty() && std::string_view(" \t\r\"`").find(line.back()) != std::string_view::npos) line.remove_suffix(1);
        if (line.empty()) return std::nullopt;
        const fs::path below = folder.lexically_relative(at);
        std::string import_path(line);
        if (!below.empty() && below != ".") import_path += "/" + below.generic_string();
        return program_name(import_path);
      }
      return std::nullopt;
    }
    if (at == at.root_path()) break;
  }
  std::string name = folder.filename().string();
  return name.empty() ? std::nullopt : std::optional(name);
}

// A folder's path in one spelling: normal, without a separator at its end.
fs::path clean(const fs::path& path) {
  fs::path out = path.lexically_normal();
  while (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

bool is_local(std::string_view package) {
  return package == "." || package == ".." || package.starts_with("./") || package.starts_with("../") ||
         package.starts_with('/');
}

}  // namespace

std::optional<std::vector<overwrite>> outputs(const program_runs::program_run& run, std::string_view line) {
  if (!run.known || run.program != "go") return std::nullopt;
  auto words = read_words(run);
  if (!words) return std::nullopt;
  std::vector<overwrite> out;
  if (words->prints_only) return out;
  // A program built for Windows is named NAME.exe: the line or the app's environment may say so.
  const char* goos = std::getenv("GOOS");
  const bool windows = line.find("GOOS=windows") != std::string_view::npos ||
                       (line.find("GOOS=") == std::string_view::npos && goos != nullptr && std::string_view(goos) == "windows");
  const std::string suffix = windows ? ".exe" : "";

  std::optional<std::string> folder = run.folder;
  if (words->folder) folder = words->folder->expands || words->folder->globs
                                  ? std::nullopt
                                  : program_runs::folder_join(run.folder, words->folder->text);
  auto base = command_files::folder_here(folder);
  std::error_code error;
  const fs::path here = base ? clean(fs::absolute(base->empty() ? fs::path(".") : fs::path(*base), error)) : fs::path();
  if (!base || error) return std::vector<overwrite>{{unknown(), {}}};

  // A file named by -o is written whatever the package; a folder takes the program's own name.
  std::optional<fs::path> into;
  if (words->output) {
    const word& o = *words->output;
    if (o.expands || o.globs) return std::vector<overwrite>{{unknown(), {}}};
    const fs::path named = fs::path(o.text).is_absolute() ? fs::path(o.text) : here / o.text;
    if (!o.text.ends_with('/') && !command_files::is_folder(named.string())) {
      if (!words->output_read) out.push_back({word{named.lexically_normal().string()}, {}});
      return out;
    }
    into = named;
  }
  const fs::path target = into.value_or(here);

  const auto& packages = words->packages;
  for (const auto& p : packages)
    if (p.expands || p.globs) return std::vector<overwrite>{{unknown(), {}}};
  // Go files named one by one make one package: its program is named after the first of them.
  if (!packages.empty() && packages.front().text.ends_with(".go")) {
    const std::string& first = packages.front().text;
    std::string text;
    const fs::path file = fs::path(first).is_absolute() ? fs::path(first) : here / first;
    if (command_files::read_regular(file.string(), command_files::kScriptCap, text)) {
      const std::string package = package_clause(text);
      if (!package.empty() && package != "main") return out;
    }
    std::string name = fs::path(first).filename().string();
    name.resize(name.size() - 3);
    name += suffix;
    out.push_back({word{(target / name).lexically_normal().string()}, {}});
    return out;
  }
  // Several packages: built, nothing written.
  if (packages.size() > 1) return out;
  std::string package = packages.empty() ? std::string(".") : packages.front().text;
  const bool pattern = package.ends_with("/...");
  if (pattern) package.resize(package.size() - 4);
  if (!is_local(package) || package.find("...") != std::string::npos) {
    if (pattern || package.find("...") != std::string::npos) return out;
    out.push_back({word{(target / (program_name(package) + suffix)).lexically_normal().string()}, {}});
    return out;
  }
  fs::path folder_path = clean(fs::path(package).is_absolute() ? fs::path(package) : here / package);
  // A pattern writes a program only when it matches a single package.
  if (pattern) {
    auto only = only_package_below(folder_path);
    if (!only) return out;
    folder_path = clean(*only);
  }
  if (kind_of_folder(folder_path.string()) != package_kind::program) return out;
  auto name = folder_program_name(folder_path);
  if (!name) return std::vector<overwrite>{{unknown(), {}}};
  out.push_back({word{(target / (*name + suffix)).lexically_normal().string()}, {}});
  return out;
}

}  // namespace corvane::go_builds
