#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/command_danger.hpp"
#include "commands/interpreter_code.hpp"

// Archives unpacked over the files already there: which archive, where its members land, and how
// the same program lists them.

namespace corvane::command_danger {
namespace {

using namespace args;

std::optional<word> archive_word(const word& w) {
  if (w.text == "-") return std::nullopt;  // input
  return w;
}

// tar and bsdtar extracting (-x, --extract, --get, or "x" in the old bundled form "xzf A"),
// unless they keep what is there or write to output.
std::optional<unpacking> tar_unpacks(const std::string& program, std::span<const word> words) {
  unpacking out{program, {"-tf"}};
  bool extract = false, keeps = false, named_archive = false;
  std::vector<char> waiting;  // bundled letters whose values follow in order
  auto take = [&](char letter, const word& value) {
    if (letter == 'f') {
      out.archive = archive_word(value);
      named_archive = true;
    }
    if (letter == 'C') out.into = value;
  };
  auto letter = [&](char c) {
    extract = extract || c == 'x';
    keeps = keeps || c == 'k' || c == 'O' || c == 't';
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view t = words[i].text;
    if (i == 0 && !t.empty() && t[0] != '-') {
      for (char c : t) {
        letter(c);
        if (std::string_view("fCbHTXN").find(c) != std::string_view::npos) waiting.push_back(c);
      }
      continue;
    }
    if (t == "--") break;
    if (t.starts_with("--")) {
      std::size_t eq = t.find('=');
      std::string_view name = t.substr(0, eq);
      std::optional<word> value;
      bool takes = name == "--file" || name == "--directory" || name == "--strip-components";
      if (eq != std::string_view::npos) {
        value = words[i];
        value->text = t.substr(eq + 1);
      } else if (takes && i + 1 < words.size()) {
        value = words[++i];
      }
      extract = extract || name == "--extract" || name == "--get";
      keeps = keeps || name == "--keep-old-files" || name == "--skip-old-files" || name == "--to-stdout" ||
              name == "--to-command" || name == "--list";
      if (name == "--file" && value) {
        out.archive = archive_word(*value);
        named_archive = true;
      }
      if (name == "--directory" && value) out.into = value;
      if (name == "--strip-components" && value) out.strip = std::atoi(value->text.c_str());
      continue;
    }
    if (t.size() > 1 && t[0] == '-') {
      for (std::size_t k = 1; k < t.size(); ++k) {
        letter(t[k]);
        if (std::string_view("fCbHTXNgV").find(t[k]) == std::string_view::npos) continue;
        word value = words[i];
        if (k + 1 < t.size()) value.text = t.substr(k + 1);
        else if (i + 1 < words.size()) value = words[++i];
        take(t[k], value);
        break;
      }
      continue;
    }
    if (!waiting.empty()) {
      take(waiting.front(), words[i]);
      waiting.erase(waiting.begin());
    }
  }
  if (!extract || keeps) return std::nullopt;
  if (!named_archive) out.archive.reset();
  return out;
}

// unzip -o (overwrite without asking); without it unzip asks on its input, which the command
// tool does not give it, and keeps the file. -d DIR, -j by base name; -l, -v, -t, -c, -p, -Z only
// list, test or print.
std::optional<unpacking> unzip_unpacks(const std::string& program, std::span<const word> words) {
  unpacking out{program, {"-Z1"}};
  bool overwrites = false, keeps = false, excluding = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view t = words[i].text;
    if (t.size() > 1 && t[0] == '-') {
      excluding = false;
      for (std::size_t k = 1; k < t.size(); ++k) {
        char c = t[k];
        overwrites = overwrites || c == 'o';
        keeps = keeps || std::string_view("nlvtcpZ").find(c) != std::string_view::npos;
        out.by_base_name = out.by_base_name || c == 'j';
        if (c == 'x') excluding = true;
        if (c == 'd') {
          word value = words[i];
          if (k + 1 < t.size()) value.text = t.substr(k + 1);
          else if (i + 1 < words.size()) value = words[++i];
          out.into = value;
          break;
        }
      }
      continue;
    }
    if (!out.archive && !excluding) out.archive = words[i];
  }
  if (!overwrites || keeps || !out.archive) return std::nullopt;
  return out;
}

// 7z x or e with -y or -aoa (overwrite all); -aos, -aou, -aot keep or rename what is there.
std::optional<unpacking> seven_zip_unpacks(const std::string& program, std::span<const word> words) {
  unpacking out{program, {"l", "-slt", "-ba"}};
  out.seven_zip = true;
  bool overwrites = false, keeps = false;
  std::vector<const word*> operands;
  for (const auto& w : words) {
    std::string_view t = w.text;
    if (t.size() > 1 && t[0] == '-') {
      overwrites = overwrites || t == "-y" || t == "-aoa";
      keeps = keeps || t == "-aos" || t == "-aou" || t == "-aot";
      if (t.starts_with("-o") && t.size() > 2) {
        out.into = w;
        out.into->text = t.substr(2);
      }
      continue;
    }
    operands.push_back(&w);
  }
  if (operands.size() < 2 || (operands[0]->text != "x" && operands[0]->text != "e") || !overwrites || keeps)
    return std::nullopt;
  out.by_base_name = operands[0]->text == "e";
  out.archive = *operands[1];
  return out;
}

// python3 -m zipfile -e ARCHIVE DIR and -m tarfile -e ARCHIVE [DIR] write over what is there
// without asking, as unzip -o and tar -x do; unzip and tar list the same members.
std::optional<unpacking> python_unpacks(const interpreter_code::module_run& module) {
  const bool zip = module.name == "zipfile";
  if (!zip && module.name != "tarfile") return std::nullopt;
  const auto& args = module.args;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i].text != "-e" && args[i].text != "--extract") continue;
    unpacking out{zip ? "unzip" : "tar", zip ? std::vector<std::string>{"-Z1"} : std::vector<std::string>{"-tf"}};
    out.archive = args[i + 1];
    if (i + 2 < args.size() && !args[i + 2].text.starts_with('-')) out.into = args[i + 2];
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<unpacking> unpacks(const program_runs::program_run& run) {
  if (!run.known || std::any_of(run.args.begin(), run.args.end(), [](const word& w) { return w.text == "--help"; }))
    return std::nullopt;
  if (auto module = interpreter_code::python_module(run)) return python_unpacks(*module);
  const std::string& p = run.program;
  if (p == "tar" || p == "bsdtar" || p == "gtar") return tar_unpacks(p, run.args);
  if (p == "unzip") return unzip_unpacks(p, run.args);
  if (p == "7z" || p == "7za" || p == "7zz" || p == "7zr") return seven_zip_unpacks(p, run.args);
  return std::nullopt;
}

}  // namespace corvane::command_danger
