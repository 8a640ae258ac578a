#include "commands/command_danger.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "commands/command_args.hpp"
#include "commands/editor_scripts.hpp"
#include "commands/interpreter_code.hpp"

namespace corvane::command_danger {
namespace {

using namespace args;
using args_check = bool (*)(std::span<const word> args);

bool always(std::span<const word>) { return true; }




// dd writes over its output: without of= it only copies to standard output.
bool writes_output_file(std::span<const word> args) {
  return std::any_of(args.begin(), args.end(), [](const word& w) {
    return w.text.starts_with("of=") && (w.expands || !discards_writes(std::string_view(w.text).substr(3)));
  });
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

bool stops_machine(std::span<const word> args) { return any_arg(args, {"reboot", "poweroff", "halt"}); }

// gio remove, gio trash (also --empty).
bool gio_removes(std::span<const word> args) {
  auto sub = subcommand(args, {});
  return sub == "remove" || sub == "trash";
}



// git checkout TREE PATH…, or a path where a branch name could stand: it throws away the
// uncommitted edits of those paths. A single plain name is told apart by the caller (is there
// such a file?); names no branch may have ("src/", "*.txt") are paths.
bool git_checkout_discards(std::span<const word> rest) {
  if (any_arg(rest, {"--", ".", "-f", "--force", "--discard-changes"}) || starts_any(rest, {"--pathspec-from-file"}))
    return true;
  auto parsed = parse_args(rest, kCheckoutValueLetters, kCheckoutValueLongs);
  if (parsed.has({"-b", "-B", "--orphan"})) return false;
  if (parsed.operands.size() >= 2) return true;
  return std::any_of(parsed.operands.begin(), parsed.operands.end(),
                     [](const word& w) { return w.text.find_first_of("*?[") != std::string::npos || w.text.ends_with('/'); });
}


// Commands that throw away work: uncommitted changes, untracked files, branches, remote history.
bool git_deletes(std::span<const word> args) {
  auto sub = subcommand(args, {"-C", "-c", "--git-dir", "--work-tree", "--namespace", "--exec-path"});
  auto rest = after_subcommand(args, sub);
  if (sub == "rm") return true;
  // -n and --dry-run only say what would go.
  if (sub == "clean") return !short_option(rest, "n", "e") && !any_arg(rest, {"--dry-run"});
  // Writing the index's tree over the working files (-u) after a reset loses their edits.
  if (sub == "read-tree") return any_arg(rest, {"-u"}) && any_arg(rest, {"--reset"});
  if (sub == "checkout-index") return short_option(rest, "f", "") || any_arg(rest, {"--force"});
  if (sub == "reset") return any_arg(rest, {"--hard", "--merge", "--keep"});
  if (sub == "checkout") return git_checkout_discards(rest);
  if (sub == "switch") return any_arg(rest, {"-f", "--force", "--discard-changes"});
  if (sub == "restore") return !any_arg(rest, {"--staged", "-S"}) || any_arg(rest, {"--worktree", "-W"});
  if (sub == "branch")
    return short_option(rest, "D", "") ||
           (any_arg(rest, {"-d", "--delete"}) && any_arg(rest, {"-f", "--force"}));
  if (sub == "push")
    return starts_any(rest, {"--force", "--delete", "--mirror", "--prune", "+", ":"}) ||
           short_option(rest, "fd", "o");
  if (sub == "stash") return any_arg(rest, {"drop", "clear"});
  return false;
}

// "kill -9 -1" signals every process the user may signal.
bool kills_everything(std::span<const word> args) {
  std::size_t i = 0;
  // The first word is the signal ("kill -1 PID" sends SIGHUP) unless nothing follows it.
  if (args.size() > 1 && args[0].text.starts_with('-') && args[0].text != "--") {
    std::string_view t = args[i].text;
    if (t == "-l" || t == "-L" || t == "--list" || t == "--table") return false;
    i += (t == "-s" || t == "-n" || t == "--signal") ? 2 : 1;
  }
  if (i < args.size() && args[i].text == "--") ++i;
  for (; i < args.size(); ++i)
    if (args[i].text == "-1") return true;
  return false;
}

bool rsync_dry_run(std::span<const word> args) { return short_option(args, "n", "eBTfM") || any_arg(args, {"--dry-run"}); }

bool rsync_deletes(std::span<const word> args) {
  return starts_any(args, {"--del", "--remove-source-files"}) && !rsync_dry_run(args);
}

// ex, ed and patch change the files they are given (sed -i, perl -i and the like are overwrites:
// command_writes.cpp).
bool patch_writes(std::span<const word> args) { return !any_arg(args, {"--dry-run", "-C", "--check"}); }

// vi and its kin edit without a terminal only when given commands (-c, +cmd, -s script, ex mode).
bool vi_scripted(std::span<const word> args) {
  return std::any_of(args.begin(), args.end(), [](const word& w) {
    std::string_view t = w.text;
    return t.starts_with('+') || t == "-c" || t == "--cmd" || t == "-s" || t == "-e" || t == "-E" || t == "-es" ||
           t == "-Es" || t == "-ens";
  });
}

bool tar_removes(std::span<const word> args) { return any_arg(args, {"--remove-files"}); }

bool crontab_removes(std::span<const word> args) { return short_option(args, "r", "u") || any_arg(args, {"--remove"}); }

// Punching, collapsing or zeroing a range loses what was there.
bool fallocate_discards(std::span<const word> args) {
  return short_option(args, "pcz", "ol") || any_arg(args, {"--punch-hole", "--collapse-range", "--zero-range"});
}

// Partition tables: only options that read them, and at least one, leave the disk as it was
// (without options sfdisk writes the table it reads from input).
bool only_reading(std::span<const word> args, std::initializer_list<std::string_view> reading) {
  bool any = false;
  for (const auto& w : args) {
    if (w.text.size() < 2 || w.text[0] != '-') continue;
    std::string_view name = std::string_view(w.text).substr(0, w.text.find('='));
    if (std::find(reading.begin(), reading.end(), name) == reading.end()) return false;
    any = true;
  }
  return any;
}

bool sfdisk_writes(std::span<const word> args) {
  return !only_reading(args, {"-l", "--list", "-d", "--dump", "-J", "--json", "-s", "--show-size", "-g",
                              "--show-geometry", "-V", "--verify", "-F", "--list-free", "-h", "--help", "-v",
                              "--version"});
}

bool sgdisk_writes(std::span<const word> args) {
  return !only_reading(args, {"-p", "--print", "-v", "--verify", "-i", "--info", "-L", "--list-types", "-O",
                              "--print-mbr", "-h", "--help", "-V", "--version"});
}

// compose rm, and compose down with its volumes or images.
bool compose_removes(std::span<const word> args) {
  auto verb = subcommand(args, {"-f", "--file", "-p", "--project-name", "--env-file", "--profile", "--project-directory"});
  auto after = after_subcommand(args, verb);
  return verb == "rm" || (verb == "down" && (short_option(after, "v", "t") || starts_any(after, {"--volumes", "--rmi"})));
}

// Containers, images, volumes and cluster objects: docker and podman remove them with rm, rmi,
// prune and reset (also below container, image, volume, system…), compose down with its volumes
// or images; kubectl with delete.
bool containers_removed(std::span<const word> args) {
  auto sub = subcommand(args, {"-H", "--host", "-c", "--context", "--config", "-l", "--log-level", "--url",
                               "--connection", "--identity", "--root", "--runroot", "--storage-driver"});
  if (sub == "rm" || sub == "rmi") return true;
  auto rest = after_subcommand(args, sub);
  if (sub == "compose") return compose_removes(rest);
  auto verb = subcommand(rest, {});
  return verb == "rm" || verb == "rmi" || verb == "remove" || verb == "prune" || verb == "reset";
}

bool kubectl_deletes(std::span<const word> args) {
  return subcommand(args, {"-n", "--namespace", "--context", "--cluster", "--kubeconfig", "-s", "--server", "--user"}) ==
         "delete";
}

// Package managers and the subcommands with which they remove packages ("uninstall" is checked
// apart: every manager that has it means removal by it).
struct remover {
  std::string_view program;
  std::string_view verbs;  // each between blanks
};
constexpr auto kRemovers = std::to_array<remover>({
    {"aptitude", " remove purge "},
    {"dnf", " remove erase autoremove "},
    {"yum", " remove erase autoremove "},
    {"microdnf", " remove "},
    {"zypper", " remove rm "},
    {"snap", " remove "},
    {"flatpak", " remove "},
    {"npm", " remove rm r un unlink "},
    {"pnpm", " remove rm un "},
    {"yarn", " remove "},
    {"conda", " remove "},
    {"mamba", " remove "},
    {"brew", " remove rm "},
    {"apk", " del "},
    {"opkg", " remove "},
});

bool package_removes(std::string_view program, std::span<const word> args) {
  auto found = std::find_if(kRemovers.begin(), kRemovers.end(), [&](const remover& r) { return r.program == program; });
  if (found == kRemovers.end()) return false;
  auto sub = subcommand(args, {});
  return !sub.empty() && found->verbs.find(" " + std::string(sub) + " ") != std::string_view::npos;
}

bool pacman_removes(std::span<const word> args) { return starts_any(args, {"-R", "--remove"}); }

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
    {"trash-rm"},
    {"trash-put"},
    {"trash"},
    {"rimraf"},
    {"gio", gio_removes},
    {"ex"},
    {"ed"},
    {"red"},
    {"vi", vi_scripted},
    {"vim", vi_scripted},
    {"nvim", vi_scripted},
    {"patch", patch_writes},
    {"rsync", rsync_deletes},
    {"tar", tar_removes},
    {"fallocate", fallocate_discards},
    {"mkswap"},
    {"blkdiscard"},
    {"sgdisk", sgdisk_writes},
    {"sfdisk", sfdisk_writes},
    {"gdisk"},
    {"cfdisk"},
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
    {"pacman", pacman_removes},
    // Containers and cluster objects.
    {"docker", containers_removed},
    {"podman", containers_removed},
    {"docker-compose", compose_removes},
    {"podman-compose", compose_removes},
    {"kubectl", kubectl_deletes},
    // Scheduled jobs and processes.
    {"crontab", crontab_removes},
    {"kill", kills_everything},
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

bool asks_for_help(std::span<const word> args) {
  for (const auto& w : args) {
    if (w.text == "--") return false;
    if (w.text == "--help" || w.text == "--version") return true;
  }
  return false;
}

}  // namespace

bool unknowable(const program_runs::program_run& run) {
  if (!run.known) return true;
  if (auto lang = interpreter_code::language_of(run.program); lang && run.piped && !run.input)
    return interpreter_code::code_of(*lang, run).from_input;
  return false;
}

bool asks(const program_runs::program_run& run) {
  // What cannot be known without running the line may be anything.
  if (!run.known) return true;
  // A function calling itself is the shape of a fork bomb.
  if (std::find(run.functions.begin(), run.functions.end(), run.program) != run.functions.end()) return true;
  // "rm --help", "git rm --help": the option is read before anything is done and ends the run;
  // after "--" it is a name.
  if (asks_for_help(run.args)) return false;
  // An interpreter fed its code through a pipe the line does not show ("curl … | python3") runs
  // whatever it is fed, as a shell would.
  if (auto lang = interpreter_code::language_of(run.program); lang && run.piped && !run.input) {
    if (interpreter_code::code_of(*lang, run).from_input) return true;
  }
  if (run.program.find(kUninstall) != std::string::npos) return true;
  // pip, npm, snap, flatpak… spell removal as an "uninstall" word among the arguments.
  if (std::any_of(run.args.begin(), run.args.end(), [](const word& w) { return w.text == kUninstall; })) return true;
  if (package_removes(run.program, run.args)) return true;
  if (editor_only_reads(run)) return false;
  const rule* found = rule_for(run.program);
  return found != nullptr && found->asks(run.args);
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
