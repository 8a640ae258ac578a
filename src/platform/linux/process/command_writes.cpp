#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/command_danger.hpp"
#include "platform/linux/process/command_args.hpp"

// What the command tool's programs write over: the files a run replaces or empties if they exist.

namespace corvane::command_danger {
namespace {

using namespace args;

// "git checkout NAME" restores NAME when it is a file, or switches to a branch: the file it
// names, when there is one, is written over (in the folder -C names).
std::vector<overwrite> git_checkout_path(const parsed_args& parsed, std::span<const word> args) {
  const auto& ops = parsed.operands;
  if (ops.empty() || ops[0].text != "checkout") return {};
  auto checkout = parse_args(after_subcommand(args, "checkout"), kCheckoutValueLetters, kCheckoutValueLongs);
  if (checkout.has({"-b", "-B", "--orphan"}) || checkout.operands.size() != 1) return {};
  overwrite out{checkout.operands[0], {}};
  if (auto folder = parsed.value({"-C"}); folder && !out.path.text.starts_with('/')) {
    out.path.text = folder->text + "/" + out.path.text;
    out.path.expands = out.path.expands || folder->expands;
  }
  return {out};
}


// The programs that write over a file they are given by name, beside the deleting ones: a
// replaced file is as lost as a deleted one.
// What a writer names, from its arguments read by its row's options and as given.
using targets_of = std::vector<overwrite> (*)(const parsed_args& parsed, std::span<const word> args);
using keeps_check = bool (*)(const parsed_args& parsed);

bool never_keeps(const parsed_args&) { return false; }

// cp, mv, install, ln: SOURCE… DEST (DEST may be a folder, then each source lands inside), or
// -t FOLDER SOURCE…, or -T SOURCE FILE.
std::vector<overwrite> destination(const parsed_args& parsed, std::span<const word>) {
  const auto& ops = parsed.operands;
  if (auto folder = parsed.value({"-t", "--target-directory"})) return {{*folder, ops}};
  if (ops.empty()) return {};
  if (parsed.has({"-T", "--no-target-directory"}) || ops.size() == 1) {
    if (ops.size() >= 2) return {{ops.back(), {}}};
    // ln TARGET makes its link in the current folder under the target's name.
    return {{word{"."}, ops}};
  }
  return {{ops.back(), {ops.begin(), ops.end() - 1}}};
}

bool keeps_destination(const parsed_args& parsed) {
  if (parsed.has({"-n", "--no-clobber", "-b", "--backup"})) return true;
  auto update = parsed.value({"--update"});
  return update && (update->text == "none" || update->text == "none-fail");
}

// ln replaces what is there only when told to.
bool ln_keeps(const parsed_args& parsed) { return !parsed.has({"-f", "--force"}) || keeps_destination(parsed); }

bool install_keeps(const parsed_args& parsed) { return parsed.has({"-d", "--directory"}) || keeps_destination(parsed); }

std::vector<overwrite> every_operand(const parsed_args& parsed, std::span<const word>) {
  std::vector<overwrite> out;
  for (const auto& w : parsed.operands) out.push_back({w, {}});
  return out;
}

bool tee_keeps(const parsed_args& parsed) { return parsed.has({"-a", "--append"}); }

// The values of output options, "-" (standard output) left out.
std::vector<overwrite> option_values(const parsed_args& parsed, std::initializer_list<std::string_view> names) {
  std::vector<overwrite> out;
  for (const auto& [name, v] : parsed.values)
    if (v.text != "-" && std::find(names.begin(), names.end(), name) != names.end()) out.push_back({v, {}});
  return out;
}

std::vector<overwrite> sort_output(const parsed_args& parsed, std::span<const word>) { return option_values(parsed, {"-o", "--output"}); }

// curl -o NAME, inside --output-dir when one is given.
std::vector<overwrite> curl_output(const parsed_args& parsed, std::span<const word>) {
  auto out = option_values(parsed, {"-o", "--output"});
  if (auto dir = parsed.value({"--output-dir"}))
    for (auto& o : out) {
      if (o.path.text.starts_with('/')) continue;
      o.path.text = dir->text + "/" + o.path.text;
      o.path.expands = o.path.expands || dir->expands;
      o.path.globs = o.path.globs || dir->globs;
    }
  return out;
}

// wget -O FILE (the download) and -o FILE (its log) both start the file anew.
std::vector<overwrite> wget_output(const parsed_args& parsed, std::span<const word>) {
  return option_values(parsed, {"-O", "--output-document", "-o", "--output-file"});
}

struct writer_row {
  std::string_view program;
  std::string_view value_letters;
  std::string_view value_longs;  // each between blanks
  targets_of targets;
  keeps_check keeps_old = never_keeps;
};

constexpr auto kWriters = std::to_array<writer_row>({
    {"cp", "St", " --suffix --target-directory --sparse --no-preserve ", destination, keeps_destination},
    {"mv", "St", " --suffix --target-directory ", destination, keeps_destination},
    {"install", "gmoSt", " --group --mode --owner --suffix --target-directory --strip-program ", destination,
     install_keeps},
    {"ln", "St", " --suffix --target-directory ", destination, ln_keeps},
    {"tee", "", "", every_operand, tee_keeps},
    {"sort", "kStTo",
     " --key --output --buffer-size --field-separator --temporary-directory --batch-size --compress-program "
     "--files0-from --random-source --parallel ",
     sort_output},
    {"curl", "AbcCdDeEFHKmoPQrtTuUwxXyYz",
     " --output --output-dir --url --header --data --data-raw --data-binary --data-urlencode --form --user "
     "--user-agent --request --referer --cookie --cookie-jar --config --max-time --connect-timeout --proxy "
     "--write-out --upload-file --range --retry ",
     curl_output},
    {"wget", "aAeiIlnoOPQRtTUwXYDB",
     " --output-document --output-file --append-output --directory-prefix --tries --timeout --wait --user-agent "
     "--header --input-file --execute ",
     wget_output},
    {"git", "cC", " --git-dir --work-tree --namespace --exec-path ", git_checkout_path},
});

const writer_row* writer_for(std::string_view program) {
  auto found = std::find_if(kWriters.begin(), kWriters.end(), [&](const writer_row& w) { return w.program == program; });
  return found == kWriters.end() ? nullptr : &*found;
}

}  // namespace

std::vector<overwrite> overwritten_files(const program_runs::program_run& run) {
  if (!run.known) return {};
  const writer_row* row = writer_for(run.program);
  if (row == nullptr) return {};
  auto parsed = parse_args(run.args, row->value_letters, row->value_longs);
  if (parsed.has({"--help", "--version"}) || row->keeps_old(parsed)) return {};
  return row->targets(parsed, run.args);
}

}  // namespace corvane::command_danger
