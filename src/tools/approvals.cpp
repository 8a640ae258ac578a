#include "tools/approvals.hpp"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/lang.hpp"
#include "base/utf8.hpp"
#include "commands/command_danger.hpp"
#include "commands/command_files.hpp"
#include "commands/go_builds.hpp"
#include "commands/go_runs.hpp"
#include "commands/interpreter_code.hpp"
#include "commands/program_runs.hpp"
#include "commands/task_runs.hpp"
#include "platform/process.hpp"
#include "tools/overwritten_copies.hpp"
#include "tools/contract/args.hpp"
#include "tools/registry.hpp"

namespace corvane {

namespace {

using shell_words::word;
using program_runs::program_run;
using command_files::folder_here;
using command_files::is_folder;
using command_files::kScriptCap;
using command_files::known_path;
using command_files::read_regular;

// /dev/stdout and /proc/self/fd/N are the command's own streams, whatever they name here.
bool own_stream(std::string_view path) { return path.starts_with("/dev/") || path.starts_with("/proc/"); }

// Whether a first line makes the file a shell script: "#!/bin/sh", "#!/usr/bin/env bash"…
bool shell_first_line(std::string_view head) {
  if (!head.starts_with("#!")) return false;
  head = head.substr(2, head.find('\n') == std::string_view::npos ? std::string_view::npos : head.find('\n') - 2);
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t start = head.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    std::size_t end = std::min(head.find_first_of(" \t\r", start), head.size());
    words.emplace_back(head.substr(start, end - start));
    at = end;
  }
  auto base = [](const std::string& path) { return utf8::ascii_lower(path.substr(path.rfind('/') + 1)); };
  for (std::size_t k = 0; k < words.size(); ++k) {
    std::string name = base(words[k]);
    if (k == 0 && name == "env") continue;
    if (k > 0 && words[k].starts_with('-')) continue;  // env -S, env -i
    return program_runs::is_shell(name);
  }
  return false;
}

enum class script_state { shell_text, code_text, no_script, unreadable };

// The files a line writes by redirection before it may run them ("cat > tidy.py <<'EOF'"), with
// what they will hold when the line shows it: those are judged by that, not by what is on disk.
using line_files = std::vector<std::pair<std::string, std::optional<std::string>>>;

std::string normal_path(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

line_files files_written(const program_runs::reading& reading) {
  line_files out;
  for (const auto& t : reading.truncated)
    if (auto path = known_path(t.target, t.folder)) out.emplace_back(normal_path(*path), t.text);
  return out;
}

enum class file_read { read, missing, unknown };

// A script's text: what the line writes there (the last write), else the file on disk.
file_read read_script_file(const std::string& path, const line_files& written, std::string& text) {
  const std::string normal = normal_path(path);
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (it->first != normal) continue;
    if (!it->second) return file_read::unknown;
    text = *it->second;
    return file_read::read;
  }
  return read_regular(path, kScriptCap, text) ? file_read::read : file_read::missing;
}

// The text of the script a run carries out, when the shell is to read one, or a script of
// another language it names by its first line (`lang` then names the language).
script_state read_script(const program_run::script_file& script, const std::optional<std::string>& folder,
                         const line_files& written, std::string& text, std::optional<interpreter_code::language>& lang) {
  // A program named by a path nobody can read here is no script we can know: only the files a
  // shell is told to read must be read to be run. Only a regular file is read, so that a pipe or
  // a terminal ("sh /dev/stdin") can never hold the question up. A program named plainly in a
  // folder that is not known may be any file.
  const script_state unknown = script.by_shell ? script_state::unreadable : script_state::no_script;
  auto path = known_path(script.path, folder);
  if (!path && !script.path.expands && !script.path.globs) return script_state::unreadable;
  if (!path) return unknown;
  switch (read_script_file(*path, written, text)) {
    case file_read::read: break;
    case file_read::missing: return unknown;
    case file_read::unknown: return script_state::unreadable;
  }
  // Run as a program, a file is a shell script by its first line, or when it has none and is no
  // machine program (the shell then reads it itself).
  if (!script.by_shell && (text.starts_with("\x7f" "ELF") || (text.starts_with("#!") && !shell_first_line(text)))) {
    lang = interpreter_code::language_of_first_line(text);
    return lang && text.size() <= kScriptCap ? script_state::code_text : script_state::no_script;
  }
  return text.size() > kScriptCap ? script_state::unreadable : script_state::shell_text;
}

// A script runs in the folder of the run that starts it: its own folders are from there.
std::optional<std::string> from_folder(const std::optional<std::string>& base, const std::optional<std::string>& folder) {
  if (!folder) return std::nullopt;
  if (folder->empty()) return base;
  return program_runs::folder_join(base, *folder);
}

// The code an interpreter run carries out (the code on its line, its input, or the script it
// names, read from disk) and its language; false when it runs none that can be read here.
// `unknown_script` tells a script named in a folder only running the line knows.
bool code_of_run(const program_run& run, const line_files& written, std::string& text,
                 std::optional<interpreter_code::language>& lang, bool& unknown_script) {
  switch (go_runs::code_of(run, text)) {
    case go_runs::code_read::read: lang = interpreter_code::language::go; return true;
    case go_runs::code_read::unknown: unknown_script = true; return false;
    case go_runs::code_read::no_go_run: break;
  }
  lang = interpreter_code::language_of(run.program);
  if (!lang) return false;
  auto given = interpreter_code::code_of(*lang, run);
  if (given.code) {
    text = *given.code;
    return true;
  }
  if (!given.script) return false;
  auto path = known_path(*given.script, run.folder);
  if (!path) {
    unknown_script = !given.script->expands && !given.script->globs;
    return false;
  }
  switch (read_script_file(*path, written, text)) {
    case file_read::read: return text.size() <= kScriptCap;
    case file_read::missing: return false;
    case file_read::unknown: break;
  }
  unknown_script = true;
  return false;
}

// Code lines nest in each other's strings and every call's arguments are read apart, so one
// line may hold many: past this many in one judgement it asks rather than reading on.
constexpr int kMostCodeLines = 256;

// Whether `check` holds for the reading of the line or of a shell script it runs (those are read
// as the shell would, nested to kMaxNesting); a script that cannot be read is unknown.
// Code handed to an interpreter is looked at too: its shell lines are read alike, what it writes
// goes to `code_check` (with the folder its relative names are from), and with `deleting` code
// that deletes holds, and a script named in a folder only running the line tells or one the
// line writes without showing what is unknown. A script the line writes and shows is judged by that text.
//
// What cannot be followed (a script unreadable, a makefile too involved, nesting too deep) is
// found::unknown; the search goes on past it, since a deletion read later still names what the
// line does, and only found::yes ends it.
enum class found { nothing, unknown, yes };

template <class Check, class CodeCheck>
found any_reading(std::string_view line, const Check& check, const CodeCheck& code_check, bool deleting, int& lines_left,
                  int nesting = 0, const std::optional<std::string>& base = std::string()) {
  if (nesting > shell_words::kMaxNesting) return found::unknown;
  auto reading = program_runs::read_program_runs(line);
  if (nesting > 0) {
    for (auto& run : reading.runs) run.folder = from_folder(base, run.folder);
    for (auto& t : reading.truncated) t.folder = from_folder(base, t.folder);
  }
  found result = found::nothing;
  // True when the search is over: a yes, or no budget left to read on.
  auto note = [&](found f) {
    result = std::max(result, f);
    return result == found::yes;
  };
  auto nested = [&](std::string_view text, const std::optional<std::string>& folder) {
    if (--lines_left < 0) return note(found::unknown) || true;
    return note(any_reading(text, check, code_check, deleting, lines_left, nesting + 1, folder));
  };
  if (note(check(reading, line))) return result;
  const line_files written = files_written(reading);
  std::string text;
  for (const auto& run : reading.runs) {
    if (!run.known) continue;
    // make and the package managers run shell lines of their makefile or package.json.
    if (auto task = task_runs::lines_carried_out(run, line)) {
      if (!task->followed) note(found::unknown);
      for (const auto& task_line : task->lines)
        if (nested(task_line, task->folder)) return result;
      continue;
    }
    std::optional<interpreter_code::language> lang;
    if (run.script) {
      switch (read_script(*run.script, run.folder, written, text, lang)) {
        case script_state::no_script: continue;
        case script_state::unreadable: note(found::unknown); continue;
        case script_state::code_text: break;
        case script_state::shell_text:
          if (nested(text, run.folder)) return result;
          continue;
      }
    } else {
      bool unknown_script = false;
      if (!code_of_run(run, written, text, lang, unknown_script)) {
        if (deleting && unknown_script) note(found::unknown);
        continue;
      }
    }
    auto effects = interpreter_code::effects_of(*lang, text);
    if (deleting && effects.deletes && note(found::yes)) return result;
    const std::optional<std::string> folder = effects.changes_folder ? std::nullopt : run.folder;
    if (note(code_check(effects, folder))) return result;
    for (const auto& code_line : effects.lines)
      if (nested(code_line, folder)) return result;
  }
  return result;
}

found as_found(bool holds) { return holds ? found::yes : found::nothing; }

found line_deletes(const program_runs::reading& reading, std::string_view line) {
  found result = reading.too_deep ? found::unknown : found::nothing;
  for (const auto& run : reading.runs) {
    if (!command_danger::asks(run)) continue;
    if (command_danger::unknowable(run)) result = found::unknown;
    else return found::yes;
  }
  // A line read only in part may hide anything: a rule program named anywhere in it is enough.
  if (!reading.complete && command_danger::mentions_rule_program(line)) return found::yes;
  return result;
}

// More sources than this behind one pattern, files in a copied tree or members of an archive ask
// rather than being looked at one by one.
constexpr std::size_t kMaxSources = 10000;

// Whether a folder copied whole (cp -r, rsync -a) lands one of its files on a file there: each
// file at `source`/REL lands at `root`/REL. A tree of more than kMaxSources entries, or one that
// cannot be read, asks.
bool tree_lands_on_a_file(const std::string& source, const std::string& root, path_probe file_exists) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(source, fs::directory_options::none, error), end;
  std::size_t seen = 0;
  for (; !error && it != end; it.increment(error)) {
    if (++seen > kMaxSources) return true;
    if (it->is_directory(error)) continue;
    if (file_exists(root + "/" + fs::relative(it->path(), source, error).string())) return true;
  }
  return static_cast<bool>(error);
}

// Where a source copied into the folder `path` lands: by its base name, or ("dir/.", cp -T, rsync's
// "dir/") its contents right in `path`.
std::string landing(const std::string& path, std::string_view source, bool contents) {
  if (contents) return path;
  while (source.size() > 1 && source.ends_with('/')) source.remove_suffix(1);
  std::string_view base = source.substr(source.rfind('/') + 1);
  return base == "." ? path : path + "/" + std::string(base);
}

// Every file a pattern matches, as the shell would find them (a pattern matching nothing stays
// as written); nothing when there are too many to look at.
std::optional<std::vector<std::string>> matches_of(const std::string& pattern) {
  if (holds_nul(pattern)) return std::nullopt;
  glob_t found{};
  const int result = ::glob(pattern.c_str(), GLOB_NOCHECK, nullptr, &found);
  std::optional<std::vector<std::string>> out;
  if (result == 0 && found.gl_pathc <= kMaxSources) out.emplace(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  ::globfree(&found);
  return out;
}

bool overwrites(const command_danger::overwrite& o, const std::optional<std::string>& folder, path_probe file_exists) {
  const auto& into = o.into;
  if (o.each_match && o.path.globs && !o.path.expands) {
    auto pattern = known_path(word{o.path.text}, folder);
    auto files = pattern ? matches_of(*pattern) : std::nullopt;
    if (!files) return true;
    // Each is looked at, so that every file there is noted.
    bool any = false;
    for (const auto& file : *files) any = file_exists(file) || any;
    return any;
  }
  auto path = known_path(o.path, folder);
  if (!path) return true;
  if (own_stream(*path)) return false;
  if (file_exists(*path)) return true;
  if (into.empty() || !is_folder(*path)) return false;
  auto lands_on_a_file = [&](std::string_view source) {
    const bool contents = o.contents || (o.slash_contents && source.ends_with('/'));
    std::string lands = landing(*path, source, contents);
    if (!contents && file_exists(lands)) return true;
    if (!o.recursive) return false;
    auto from = known_path(word{std::string(source)}, folder);
    return from && is_folder(*from) && tree_lands_on_a_file(*from, lands, file_exists);
  };
  return std::any_of(into.begin(), into.end(), [&](const word& source) {
    if (!source.globs) return source.expands || lands_on_a_file(source.text);
    // The shell's own pattern matching names the sources ("mv *.png ~/Pictures"); /bin/sh has
    // no brace lists, and a pattern matching nothing stays as written.
    auto sources = known_path(word{source.text}, folder);
    if (source.expands || !sources || holds_nul(*sources)) return true;
    glob_t found{};
    const int result = ::glob(sources->c_str(), GLOB_NOCHECK, nullptr, &found);
    bool lands = result != 0 || found.gl_pathc > kMaxSources;
    for (std::size_t k = 0; !lands && k < found.gl_pathc; ++k) lands = lands_on_a_file(found.gl_pathv[k]);
    ::globfree(&found);
    return lands;
  });
}

// An archive's members, listed by the program that unpacks it (tar -tf, unzip -Z1, 7z l -slt):
// run without a shell, given a few seconds and a cap on what it prints. Nothing when it cannot
// be listed within those.
std::optional<std::vector<std::string>> archive_members(const command_danger::unpacking& u, const std::string& archive) {
  auto program = platform::find_on_path(u.program);
  struct stat st {};
  // Only a regular file is listed: a pipe or a device could hold the question up.
  if (!program || holds_nul(archive) || ::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  platform::SpawnOptions options;
  options.argv = {*program};
  options.argv.insert(options.argv.end(), u.list_args.begin(), u.list_args.end());
  options.argv.push_back(archive);
  options.pipe_stderr = false;
  constexpr std::size_t kListingCap = 2 * 1024 * 1024;
  auto listed = platform::run_captured(options, {.stdout_cap = kListingCap, .time_limit = std::chrono::seconds(5)});
  if (!listed || listed->exit_code != 0 || listed->out.size() >= kListingCap) return std::nullopt;
  std::vector<std::string> members;
  bool past_header = !u.seven_zip || listed->out.find("\n----------\n") == std::string::npos;
  std::size_t at = 0;
  while (at < listed->out.size()) {
    std::size_t eol = std::min(listed->out.find('\n', at), listed->out.size());
    std::string_view line(listed->out.data() + at, eol - at);
    at = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (u.seven_zip) {
      if (line == "----------") past_header = true;
      if (!past_header || !line.starts_with("Path = ")) continue;
      line.remove_prefix(7);
    }
    if (!line.empty()) members.emplace_back(line);
    if (members.size() > kMaxSources) return std::nullopt;
  }
  return members;
}

// Whether unpacking the archive writes over a file that is there: each member lands below its
// folder (-C, -d, -o, else the run's), stripped of leading parts or by its base name as told.
bool unpacks_over_a_file(const command_danger::unpacking& u, const std::optional<std::string>& folder,
                         path_probe file_exists) {
  if (!u.archive) return true;  // read from input
  auto archive = known_path(*u.archive, folder);
  std::optional<std::string> root = folder_here(folder);
  if (u.into) root = known_path(*u.into, folder);
  if (!archive || !root) return true;
  auto members = archive_members(u, *archive);
  if (!members) return true;
  for (std::string_view member : *members) {
    while (member.ends_with('/')) member.remove_suffix(1);
    while (member.starts_with("./")) member.remove_prefix(2);
    while (member.starts_with('/')) member.remove_prefix(1);
    for (int k = 0; k < u.strip && !member.empty(); ++k) {
      std::size_t slash = member.find('/');
      member = slash == std::string_view::npos ? std::string_view() : member.substr(slash + 1);
    }
    if (u.by_base_name) member = member.substr(member.rfind('/') + 1);
    if (member.empty()) continue;
    std::string lands = root->empty() ? std::string(member) : *root + "/" + std::string(member);
    if (file_exists(lands)) return true;
  }
  return false;
}

}  // namespace

command_risk deletion_risk(std::string_view command) {
  int lines_left = kMostCodeLines;
  auto no_code_check = [](const interpreter_code::code_effects&, const std::optional<std::string>&) {
    return found::nothing;
  };
  switch (any_reading(command, line_deletes, no_code_check, true, lines_left)) {
    case found::nothing: return command_risk::none;
    case found::unknown: return command_risk::unknown;
    case found::yes: break;
  }
  return command_risk::deletes;
}

bool is_dangerous_command(std::string_view command) { return deletion_risk(command) != command_risk::none; }

bool overwrites_existing_file(std::string_view command, path_probe file_exists) {
  auto writes_in = [&](const program_runs::reading& reading, std::string_view line) {
    if (std::any_of(reading.truncated.begin(), reading.truncated.end(), [&](const program_runs::truncation& t) {
          return overwrites({t.target}, t.folder, file_exists);
        }))
      return true;
    return std::any_of(reading.runs.begin(), reading.runs.end(), [&](const program_run& run) {
      auto written = command_danger::overwritten_files(run);
      if (auto built = go_builds::outputs(run, line)) written.insert(written.end(), built->begin(), built->end());
      if (std::any_of(written.begin(), written.end(), [&](const auto& o) { return overwrites(o, run.folder, file_exists); }))
        return true;
      auto unpacking = command_danger::unpacks(run);
      return unpacking && unpacks_over_a_file(*unpacking, run.folder, file_exists);
    });
  };
  auto writes = [&](const program_runs::reading& reading, std::string_view line) {
    return as_found(writes_in(reading, line));
  };
  auto code_writes = [&](const interpreter_code::code_effects& effects, const std::optional<std::string>& folder) {
    return as_found(std::any_of(effects.writes.begin(), effects.writes.end(),
                                [&](const auto& o) { return overwrites(o, folder, file_exists); }));
  };
  int lines_left = kMostCodeLines;
  return any_reading(command, writes, code_writes, false, lines_left) != found::nothing;
}

std::optional<std::vector<std::string>> existing_files_overwritten(std::string_view command, path_probe file_exists) {
  // The same search with every file there noted rather than ending it: what still ends it is a
  // name only running the line tells.
  std::vector<std::string> found;
  auto noting = [&](std::string_view path) {
    if (file_exists(path) && std::find(found.begin(), found.end(), path) == found.end()) found.emplace_back(path);
    return false;
  };
  if (overwrites_existing_file(command, noting)) return std::nullopt;
  return found;
}

std::optional<confirm_text> approval_for(const ToolCall& call, bool confirm_on, path_probe path_exists,
                                         path_probe file_exists) {
  const tool_row* row = find_tool_row(call.name);
  if (row == nullptr) return std::nullopt;
  const approval_rule& rule = row->approval;
  const auto& in = call.input;
  switch (rule.when) {
    case ask_when::never: return std::nullopt;
    case ask_when::always: break;
    case ask_when::dangerous_command:
    {
      const std::string command = get_str_arg(in, "command");
      // Each question says what was read: a deletion, a part only running the line tells, or
      // files that are there and would be written over.
      const command_risk risk = deletion_risk(command);
      if (risk == command_risk::deletes) break;
      auto unknown = [&] { return confirm_text{std::string(ko_en(kUnknownCommandKo, kUnknownCommandEn)), rule.detail(in)}; };
      if (risk == command_risk::unknown) return unknown();
      // Emptying or replacing a file (by redirection, cp, cc -o…) is an overwrite, under
      // write_file's rule: asked with confirmations on; without, the old files go to the trash
      // first (run_command keeps their copies), which needs them named before the line runs and
      // few enough to copy. A name only running the line tells asks whatever the setting.
      auto files = existing_files_overwritten(command, file_exists);
      if (!files) return unknown();
      if (files->empty() || (!confirm_on && copies_can_be_kept(*files))) return std::nullopt;
      const approval_rule& overwrite = find_tool_row("write_file")->approval;
      return confirm_text{std::string(ko_en(overwrite.ko, overwrite.en)), rule.detail(in)};
    }
    case ask_when::confirm_on:
      if (!confirm_on) return std::nullopt;
      break;
    case ask_when::overwriting:
      if (!confirm_on || !path_exists(get_str_arg(in, "path"))) return std::nullopt;
      break;
  }
  return confirm_text{std::string(ko_en(rule.ko, rule.en)), rule.detail(in)};
}

}  // namespace corvane
