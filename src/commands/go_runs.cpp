/*
 * Finds the source text that a go run line builds. It steps over the options, takes the words
 * after them as .go files or, failing that, as one local package folder, and joins the files'
 * text. A path that cannot be told or read ends the search as unknown, and the text may then hold
 * the files read before it, so the result has to be looked at first.
 */
#include "commands/go_runs.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "commands/command_files.hpp"

namespace corvane::go_runs {
namespace {

// go run's own options that take the next word.
constexpr std::string_view kValueOptions[] = {"-C", "-exec", "-tags", "-ldflags", "-gcflags", "-asmflags", "-mod",
                                              "-modfile", "-o", "-p", "-pkgdir", "-overlay", "-pgo", "-toolexec"};

bool takes_value(std::string_view option) {
  return std::find(std::begin(kValueOptions), std::end(kValueOptions), option) != std::end(kValueOptions);
}

}  // namespace

code_read code_of(const program_runs::program_run& run, std::string& code) {
  code.clear();
  if (run.program != "go" || run.args.empty() || run.args[0].text != "run") return code_read::no_go_run;
  std::size_t i = 1;
  for (; i < run.args.size(); ++i) {
    std::string_view t = run.args[i].text;
    if (!t.starts_with('-')) break;
    // An option with "=" carries its own value; otherwise a listed one takes the next word. A
    // double dash is cut to one before the look-up, so "--tags x" skips both words.
    if (t.find('=') == std::string_view::npos && takes_value(t.starts_with("--") ? t.substr(1) : t)) ++i;
  }
  if (i >= run.args.size()) return code_read::no_go_run;
  std::vector<std::string> files;
  // The first word without .go ends the files: in "a.go b.go in.txt" the last word is left to the
  // program.
  for (std::size_t k = i; k < run.args.size() && run.args[k].text.ends_with(".go"); ++k) {
    auto path = command_files::known_path(run.args[k], run.folder);
    if (!path) return code_read::unknown;
    files.push_back(*path);
  }
  if (files.empty()) {
    // A package named by its folder ("." or "./cmd/tool"); one named by an import path is fetched.
    const auto& package = run.args[i];
    if (package.text != "." && !package.text.starts_with("./") && !package.text.starts_with("../") &&
        !package.text.starts_with('/'))
      return code_read::no_go_run;
    auto folder = command_files::known_path(package, run.folder);
    if (!folder || !command_files::is_folder(*folder)) return code_read::unknown;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".go") && !name.ends_with("_test.go")) files.push_back(entry.path().string());
    }
    if (error) return code_read::unknown;
  }
  std::string text;
  for (const auto& file : files) {
    if (!command_files::read_regular(file, command_files::kScriptCap, text)) return code_read::unknown;
    code += text + "\n";
    // The cap holds for the joined text too, added line breaks included.
    if (code.size() > command_files::kScriptCap) return code_read::unknown;
  }
  return code_read::read;
}

}  // namespace corvane::go_runs
