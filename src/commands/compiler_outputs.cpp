/*
 * Works out which files a C or C++ compiler run would write, from its words alone and without
 * touching the disk. The program name is checked first, then one pass over the arguments tracks
 * how far compilation goes and gathers the sources. An explicit output option ends that pass at
 * once; otherwise the default names are built from what it gathered. No value means the run is not
 * a known compiler's, while an empty list means a compiler that writes nothing counted here.
 */
#include "commands/compiler_outputs.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace corvane::command_danger {
namespace {

using shell_words::word;

// gcc-12, clang++-14, x86_64-linux-gnu-gcc: the compiler's own name at the end or the start.
bool is_compiler(std::string_view program) {
  constexpr auto kCompilers = std::to_array<std::string_view>({"cc", "c++", "gcc", "g++", "clang", "clang++"});
  for (std::string_view name : kCompilers) {
    if (program == name) return true;
    if (program.starts_with(std::string(name) + "-") &&
        std::all_of(program.begin() + static_cast<std::ptrdiff_t>(name.size()) + 1, program.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
      return true;
    if (program.ends_with("-" + std::string(name)) && name != "cc" && name != "c++") return true;
  }
  return false;
}

// Options whose value is the next word.
constexpr auto kValueOptions = std::to_array<std::string_view>(
    {"-I", "-L", "-D", "-U", "-l", "-x", "-include", "-imacros", "-isystem", "-iquote", "-idirafter", "-iprefix",
     "-MF", "-MT", "-MQ", "-Xlinker", "-Xassembler", "-Xpreprocessor", "-u", "-z", "-T", "-aux-info", "--param",
     "-arch", "-target", "--sysroot", "-isysroot"});

constexpr auto kSourceSuffixes = std::to_array<std::string_view>(
    {".c", ".cc", ".cpp", ".cxx", ".c++", ".C", ".cp", ".CPP", ".m", ".mm", ".i", ".ii", ".s", ".S", ".sx"});

// The stem is never empty for a source: a file called just ".c" fails the size test, so an empty
// result can mean "not a source".
std::string_view stem_of_source(std::string_view path) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole path.
  std::string_view base = path.substr(path.rfind('/') + 1);
  for (std::string_view suffix : kSourceSuffixes)
    if (base.size() > suffix.size() && base.ends_with(suffix)) return base.substr(0, base.size() - suffix.size());
  return {};
}

}  // namespace

std::optional<std::vector<overwrite>> compiler_outputs(const program_runs::program_run& run) {
  if (!run.known || !is_compiler(run.program)) return std::nullopt;
  const auto& args = run.args;
  char stage = 'l';  // l: links a.out, c: objects, S: assembly, E: nothing of its own
  bool inputs = false;
  std::vector<word> sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "-o") {
      if (i + 1 < args.size() && args[i + 1].text != "-") return std::vector<overwrite>{{args[i + 1], {}}};
      return std::vector<overwrite>{};
    }
    // Copying the word and replacing only its text keeps its other fields, such as whether it
    // expands.
    if (t.starts_with("-o") && t.size() > 2) {
      word out = args[i];
      out.text = t.substr(2);
      return std::vector<overwrite>{{out, {}}};
    }
    // The earliest stop wins in whatever order the options come: -S overrides -c, and E is never
    // left.
    if (t == "-c" && stage == 'l') stage = 'c';
    else if (t == "-S" && stage != 'E') stage = 'S';
    else if (t == "-E" || t == "-M" || t == "-MM" || t == "-fsyntax-only" || t == "--help" || t == "--version" ||
             t == "-v" || t.starts_with("-print-") || t.starts_with("-dump"))
      stage = 'E';
    else if (std::find(kValueOptions.begin(), kValueOptions.end(), t) != kValueOptions.end()) ++i;
    else if (!t.starts_with('-') || t == "-") {
      // Object files count as inputs too, so "gcc main.o" still yields a.out though it has no
      // sources.
      inputs = true;
      if (!stem_of_source(t).empty()) sources.push_back(args[i]);
    }
  }
  std::vector<overwrite> out;
  if (stage == 'E' || !inputs) return out;
  if (stage == 'l') {
    out.push_back({word{"a.out"}, {}});
    return out;
  }
  // Each source's object or assembly lands in the folder the compiler runs in.
  for (const auto& source : sources) {
    // With -c, "src/main.c" becomes "main.o"; with -S, "main.s".
    word written = source;
    written.text = std::string(stem_of_source(source.text)) + (stage == 'c' ? ".o" : ".s");
    out.push_back({std::move(written), {}});
  }
  return out;
}

}  // namespace corvane::command_danger
