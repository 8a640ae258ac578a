#include "platform/command_danger.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"

namespace corvane::command_danger {
namespace {

using shell_words::word;
using args_check = bool (*)(std::span<const word> args);

bool always(std::span<const word>) { return true; }

bool any_arg(std::span<const word> args, std::initializer_list<std::string_view> texts) {
  return std::any_of(args.begin(), args.end(), [&](const word& w) {
    return std::find(texts.begin(), texts.end(), w.text) != texts.end();
  });
}

// The first word that is no option, skipping the values of the options listed in value_options
// (written apart from their option: "-C dir", "--git-dir dir").
std::string_view subcommand(std::span<const word> args, std::initializer_list<std::string_view> value_options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "--") return i + 1 < args.size() ? std::string_view(args[i + 1].text) : std::string_view();
    if (!t.starts_with('-')) return t;
    if (std::find(value_options.begin(), value_options.end(), t) != value_options.end()) ++i;
  }
  return {};
}

// dd writes over its output: without of= it only copies to standard output.
bool writes_output_file(std::span<const word> args) {
  return std::any_of(args.begin(), args.end(), [](const word& w) { return w.text.starts_with("of="); });
}

bool find_deletes(std::span<const word> args) { return any_arg(args, {"-delete"}); }

// -R in any cluster of short options; lower-case -r is a mode for chmod ("remove read").
bool recursive(std::span<const word> args) {
  return std::any_of(args.begin(), args.end(), [](const word& w) {
    std::string_view t = w.text;
    if (t == "--recursive") return true;
    return t.size() > 1 && t[0] == '-' && t[1] != '-' && t.find('R') != std::string_view::npos;
  });
}

bool init_halts(std::span<const word> args) { return any_arg(args, {"0", "6"}); }

bool apt_removes(std::span<const word> args) {
  auto sub = subcommand(args, {"-o", "-c", "-t", "--option", "--config-file", "--target-release"});
  return sub == "remove" || sub == "purge" || sub == "autoremove";
}

bool dpkg_removes(std::span<const word> args) { return any_arg(args, {"-r", "--remove", "-P", "--purge"}); }

bool git_deletes(std::span<const word> args) {
  auto sub = subcommand(args, {"-C", "-c", "--git-dir", "--work-tree", "--namespace", "--exec-path"});
  return sub == "rm" || sub == "clean";
}

bool stops_machine(std::span<const word> args) { return any_arg(args, {"reboot", "poweroff", "halt"}); }

bool empties_trash(std::span<const word> args) {
  return subcommand(args, {}) == "trash" && any_arg(args, {"--empty"});
}

struct rule {
  std::string_view program;
  args_check asks = always;
  bool prefix = false;  // mkfs.ext4, mkfs.vfat…
};

// The /bin/sh counterparts of the Command Prompt's deleting and system-changing commands.
constexpr auto kRules = std::to_array<rule>({
    // Files and disks.
    {"rm"},
    {"rmdir"},
    {"unlink"},
    {"shred"},
    {"srm"},
    {"truncate"},
    {"wipefs"},
    {"mkfs", always, true},
    {"mke2fs"},
    {"fdisk"},
    {"parted"},
    {"dd", writes_output_file},
    {"find", find_deletes},
    {"git", git_deletes},
    {"trash-empty"},
    {"gio", empties_trash},
    // Whole trees of permissions and attributes.
    {"chmod", recursive},
    {"chown", recursive},
    {"chattr"},
    // Accounts.
    {"userdel"},
    {"deluser"},
    {"passwd"},
    // Packages ("uninstall" is checked apart: many package managers spell it).
    {"apt", apt_removes},
    {"apt-get", apt_removes},
    {"dpkg", dpkg_removes},
    // Stopping the machine.
    {"shutdown"},
    {"reboot"},
    {"poweroff"},
    {"halt"},
    {"init", init_halts},
    {"systemctl", stops_machine},
    {"loginctl", stops_machine},
});

constexpr std::string_view kUninstall = "uninstall";

const rule* rule_for(std::string_view program) {
  auto found = std::find_if(kRules.begin(), kRules.end(), [&](const rule& r) {
    return r.prefix ? program.starts_with(r.program) : program == r.program;
  });
  return found == kRules.end() ? nullptr : &*found;
}

bool splits_words(char c) {
  return c == ' ' || c == '\t' || c == '\n' || std::string_view(";&|()<>`\"'$\\{},").find(c) != std::string_view::npos;
}

// The text cut at blanks, operators, quotes, expansion signs and brace-list commas: close enough to the shell's
// words to try the rules on.
std::vector<word> rough_words(std::string_view text) {
  std::vector<word> out;
  std::string current;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !splits_words(text[i])) {
      current += text[i];
    } else if (!current.empty()) {
      out.push_back({std::exchange(current, {})});
    }
  }
  return out;
}

// A rough word names a program by its last part: /bin/rm and x=rm both name rm.
std::string named_program(std::string_view rough) {
  std::size_t cut = rough.find_last_of("/=");
  return utf8::ascii_lower(cut == std::string_view::npos ? rough : rough.substr(cut + 1));
}

bool rough_words_ask(std::string_view text) {
  auto words = rough_words(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string name = named_program(words[i].text);
    if (name.find(kUninstall) != std::string::npos) return true;
    const rule* found = rule_for(name);
    if (found != nullptr && found->asks(std::span<const word>(words).subspan(i + 1))) return true;
  }
  return false;
}

}  // namespace

bool asks(const program_runs::program_run& run) {
  if (!run.known) return pattern_may_name_rule_program(run.program);
  // A function calling itself is the shape of a fork bomb.
  if (std::find(run.functions.begin(), run.functions.end(), run.program) != run.functions.end()) return true;
  if (run.program.find(kUninstall) != std::string::npos) return true;
  // pip, npm, snap, flatpak… spell removal as an "uninstall" word among the arguments.
  if (std::any_of(run.args.begin(), run.args.end(), [](const word& w) { return w.text == kUninstall; })) return true;
  const rule* found = rule_for(run.program);
  return found != nullptr && found->asks(run.args);
}

bool pattern_may_name_rule_program(std::string_view pattern) {
  std::string p(pattern);
  return std::any_of(kRules.begin(), kRules.end(), [&](const rule& r) {
    return fnmatch(p.c_str(), std::string(r.program).c_str(), 0) == 0;
  });
}

bool mentions_rule_program(std::string_view text) {
  if (rough_words_ask(text)) return true;
  // r\m and 'r'm are the word rm to the shell.
  std::string unquoted;
  for (char c : text)
    if (c != '\\' && c != '\'' && c != '"') unquoted += c;
  return rough_words_ask(unquoted);
}

}  // namespace corvane::command_danger
