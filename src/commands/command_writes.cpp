#include <algorithm>
#include <cctype>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/command_danger.hpp"
#include "commands/compiler_outputs.hpp"
#include "commands/interpreter_code.hpp"

// What the command tool's programs write over: the files a run replaces or empties if they exist.

namespace corvane::command_danger {
namespace {

using namespace args;

// A name git reads from the folder -C names.
word in_folder(word w, const std::optional<word>& folder) {
  if (!folder || w.text.starts_with('/')) return w;
  w.text = folder->text + "/" + w.text;
  w.expands = w.expands || folder->expands;
  return w;
}

// "git checkout NAME" restores NAME when it is a file, or switches to a branch: the file it
// names, when there is one, is written over. "git mv -f SOURCE… DEST" replaces DEST as mv does
// (without -f git refuses). Both from the folder -C names.
std::vector<overwrite> git_targets(const parsed_args& parsed, std::span<const word> args) {
  const auto& ops = parsed.operands;
  if (ops.empty()) return {};
  const auto folder = parsed.value({"-C"});
  if (ops[0].text == "mv") {
    auto mv = parse_args(after_subcommand(args, "mv"), "", "");
    if (!mv.has({"-f", "--force"}) || mv.has({"-n", "--dry-run"}) || mv.operands.size() < 2) return {};
    overwrite out{in_folder(mv.operands.back(), folder), {}};
    for (std::size_t k = 0; k + 1 < mv.operands.size(); ++k) out.into.push_back(in_folder(mv.operands[k], folder));
    return {out};
  }
  if (ops[0].text != "checkout") return {};
  auto checkout = parse_args(after_subcommand(args, "checkout"), kCheckoutValueLetters, kCheckoutValueLongs);
  if (checkout.has({"-b", "-B", "--orphan"}) || checkout.operands.size() != 1) return {};
  return {{in_folder(checkout.operands[0], folder), {}}};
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

// cp -r copies folders whole: their files land inside the destination.
std::vector<overwrite> copy_destination(const parsed_args& parsed, std::span<const word> args) {
  auto out = destination(parsed, args);
  if (!parsed.has({"-r", "-R", "-a", "--recursive", "--archive"})) return out;
  const auto& ops = parsed.operands;
  for (auto& o : out) {
    o.recursive = true;
    if (o.into.empty() && ops.size() == 2 && parsed.has({"-T", "--no-target-directory"})) {
      o.into = {ops[0]};
      o.contents = true;
    }
  }
  return out;
}

bool keeps_destination(const parsed_args& parsed) {
  if (parsed.has({"-n", "--no-clobber", "-b", "--backup"})) return true;
  auto update = parsed.value({"--update"});
  return update && (update->text == "none" || update->text == "none-fail");
}

// ln replaces what is there only when told to (-f); its -n is --no-dereference, which keeps
// nothing.
bool ln_keeps(const parsed_args& parsed) { return !parsed.has({"-f", "--force"}) || parsed.has({"-b", "--backup"}); }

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

// uniq INPUT OUTPUT.
std::vector<overwrite> second_operand(const parsed_args& parsed, std::span<const word>) {
  if (parsed.operands.size() < 2) return {};
  return {{parsed.operands[1], {}}};
}

bool sponge_keeps(const parsed_args& parsed) { return parsed.has({"-a"}); }

// ffmpeg -y writes its output (the last word) without asking; without -y it asks on its input,
// which the command tool does not give it, and keeps the file.
std::vector<overwrite> ffmpeg_output(const parsed_args&, std::span<const word> args) {
  bool yes = std::any_of(args.begin(), args.end(), [](const word& w) { return w.text == "-y"; });
  if (!yes || args.empty()) return {};
  const word& last = args.back();
  if (last.text.starts_with('-') || last.text.find(':') != std::string::npos) return {};
  return {{last, {}}};
}

// rsync SOURCE… DEST on this machine ("host:path" is another one's), folders whole with -r or -a.
std::vector<overwrite> rsync_destination(const parsed_args& parsed, std::span<const word>) {
  const auto& ops = parsed.operands;
  if (ops.size() < 2) return {};
  const std::string& dest = ops.back().text;
  std::size_t colon = dest.find(':');
  if (colon != std::string::npos && colon < dest.find('/')) return {};
  overwrite out{ops.back(), {ops.begin(), ops.end() - 1}};
  out.recursive = parsed.has({"-r", "-a", "--recursive", "--archive"});
  out.slash_contents = true;
  return {out};
}

bool rsync_keeps(const parsed_args& parsed) {
  return parsed.has({"-n", "--dry-run", "--ignore-existing", "-b", "--backup", "--list-only"});
}

// Compressors forced (-f) over what is there: gunzip notes.txt.gz writes notes.txt, gzip
// notes.txt writes notes.txt.gz.
struct compressor {
  std::string_view program;
  std::string_view suffix;
  std::string_view tar_suffix;  // stands for ".tar" + suffix
  bool decompresses;
};
constexpr auto kCompressors = std::to_array<compressor>({
    {"gzip", ".gz", ".tgz", false}, {"gunzip", ".gz", ".tgz", true},     {"xz", ".xz", ".txz", false},
    {"unxz", ".xz", ".txz", true},  {"bzip2", ".bz2", ".tbz2", false},  {"bunzip2", ".bz2", ".tbz2", true},
    {"zstd", ".zst", ".tzst", false}, {"unzstd", ".zst", ".tzst", true}, {"lz4", ".lz4", "", false},
    {"unlz4", ".lz4", "", true},
});

std::vector<overwrite> compressed_outputs(std::string_view program, const parsed_args& parsed) {
  auto c = std::find_if(kCompressors.begin(), kCompressors.end(), [&](const compressor& k) { return k.program == program; });
  if (c == kCompressors.end() || !parsed.has({"-f", "--force"})) return {};
  if (parsed.has({"-c", "--stdout", "--to-stdout", "-t", "--test", "-l", "--list"})) return {};
  bool decompresses = c->decompresses || parsed.has({"-d", "--decompress", "--uncompress"});
  std::string suffix(c->suffix);
  if (auto given = parsed.value({"-S", "--suffix"})) suffix = given->text;
  std::vector<overwrite> out;
  for (word w : parsed.operands) {
    if (w.text == "-") continue;
    if (!decompresses) {
      w.text += suffix;
    } else if (w.text.ends_with(suffix) && w.text.size() > suffix.size()) {
      w.text.resize(w.text.size() - suffix.size());
    } else if (!c->tar_suffix.empty() && w.text.ends_with(c->tar_suffix)) {
      w.text.resize(w.text.size() - c->tar_suffix.size());
      w.text += ".tar";
    } else {
      continue;  // a name it does not know it refuses
    }
    out.push_back({std::move(w), {}});
  }
  return out;
}

// Programs whose -o is no file they write: a flag (grep -o, ls -o, tar -o), a format or an option
// string (ps -o pid, mount -o ro, ssh -o Name=value), another meaning (find's "or"), or a word
// they print.
constexpr auto kOtherOutputOptions = std::to_array<std::string_view>(
    {"grep", "egrep", "fgrep", "rg", "ag", "ack", "ls", "dir", "vdir", "od", "ip", "ss", "netstat", "lsof", "tar",
     "bsdtar", "cpio", "unzip", "zip", "pgrep", "pkill", "ssh", "ssh-keygen", "scp", "sftp", "sshfs", "mount",
     "umount", "ps", "lsblk", "findmnt", "journalctl", "top", "apt", "apt-get", "apt-cache", "dpkg", "column", "join",
     "getopt", "xxd", "df", "make", "find", "test", "[", "7z", "7za", "7zz", "7zr", "cd", "pushd", "set", "echo",
     "printf"});

// Any other program's output option: -o FILE, -oFILE, --output FILE, --output=FILE, -out FILE;
// "-" is standard output.
std::vector<overwrite> output_options(std::span<const word> args) {
  std::vector<overwrite> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "--") break;
    std::optional<word> value;
    if ((t == "-o" || t == "--output" || t == "-out") && i + 1 < args.size()) {
      value = args[++i];
    } else if (t.starts_with("--output=") || (t.starts_with("-o") && t.size() > 2 && t[2] != '-' && t != "-out")) {
      value = args[i];
      value->text = t.substr(t.find('=') != std::string_view::npos && t.starts_with("--") ? t.find('=') + 1 : 2);
    }
    if (value && value->text != "-" && !value->text.empty()) out.push_back({std::move(*value), {}});
  }
  return out;
}

// ImageMagick's and GraphicsMagick's words name a format before a colon ("PNG:out.png",
// "xc:white"); "-" and a format alone ("info:") are no file.
std::optional<word> image_file(word w) {
  std::size_t colon = w.text.find(':');
  if (colon != std::string::npos && colon >= 2 &&
      std::all_of(w.text.begin(), w.text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    w.text.erase(0, colon + 1);
  if (w.text.empty() || w.text == "-") return std::nullopt;
  return w;
}

bool image_option(std::string_view t) { return t.size() > 1 && (t[0] == '-' || t[0] == '+'); }

// convert, composite, montage and compare write their last word. Their options are single-dash
// words whose values cannot be told apart from files, so a last word needs another before it.
std::vector<overwrite> image_output(const parsed_args&, std::span<const word> args) {
  std::vector<const word*> words;
  for (const auto& w : args)
    if (!image_option(w.text)) words.push_back(&w);
  if (words.size() < 2) return {};
  auto out = image_file(*words.back());
  if (!out) return {};
  return {{*out, {}}};
}

// mogrify rewrites each file it is given, or writes into -path's folder, under -format's suffix.
// Each word that is no option is taken as a file: an option's value ("50%") names none there.
std::vector<overwrite> mogrify_files(const parsed_args&, std::span<const word> args) {
  std::optional<word> folder, format;
  std::vector<word> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if ((t == "-path" || t == "-format") && i + 1 < args.size()) {
      (t == "-path" ? folder : format) = args[++i];
    } else if (!image_option(t)) {
      if (auto file = image_file(args[i])) files.push_back(std::move(*file));
    }
  }
  if (format)
    for (auto& f : files) {
      std::size_t dot = f.text.rfind('.');
      if (dot != std::string::npos && dot > f.text.rfind('/') + 1) f.text.resize(dot);
      f.text += "." + format->text;
      f.expands = f.expands || format->expands;
    }
  if (folder) return {{*folder, files}};
  std::vector<overwrite> out;
  for (auto& f : files) out.push_back({std::move(f), {}});
  return out;
}

// magick TOOL …, gm TOOL …: the tool's own rule (magick alone converts).
std::vector<overwrite> magick_tool(const parsed_args& parsed, std::span<const word> args, bool tool_needed) {
  std::string_view tool = args.empty() ? std::string_view() : std::string_view(args[0].text);
  if (tool == "mogrify") return mogrify_files(parsed, args.subspan(1));
  if (tool == "convert" || tool == "composite" || tool == "montage" || tool == "compare")
    return image_output(parsed, args.subspan(1));
  if (tool_needed || tool == "identify" || tool == "display" || tool == "animate" || tool == "import" ||
      tool == "stream" || tool == "conjure")
    return {};
  return image_output(parsed, args);
}

std::vector<overwrite> magick_output(const parsed_args& parsed, std::span<const word> args) {
  return magick_tool(parsed, args, false);
}

std::vector<overwrite> gm_output(const parsed_args& parsed, std::span<const word> args) {
  return magick_tool(parsed, args, true);
}

// python3 -m zipfile -c OUT… and -m tarfile -c OUT… write the archive they are given first.
std::vector<overwrite> python_module_outputs(const interpreter_code::module_run& module) {
  if (module.name != "zipfile" && module.name != "tarfile") return {};
  for (std::size_t i = 0; i + 1 < module.args.size(); ++i)
    if (module.args[i].text == "-c" || module.args[i].text == "--create") return {{module.args[i + 1], {}}};
  return {};
}

// Editors that change the files they are given in place: each file written over whole, as any
// other overwrite. A file word that globs stands for every file it matches.
std::vector<overwrite> edited_files(std::span<const word> files) {
  std::vector<overwrite> out;
  for (const auto& f : files) {
    if (f.text == "-") continue;
    overwrite o{f, {}};
    o.each_match = f.globs;
    out.push_back(std::move(o));
  }
  return out;
}

// sed -i SCRIPT FILE…, or -e/-f giving the script and every operand a file.
std::vector<overwrite> sed_files(const parsed_args& parsed, std::span<const word> args) {
  if (!short_option(args, "i", "efl") && !starts_any(args, {"--in-place"})) return {};
  std::span<const word> files = parsed.operands;
  const bool script_given = parsed.value({"-e", "-f", "--expression", "--file"}).has_value();
  if (!script_given) files = files.empty() ? files : files.subspan(1);
  return edited_files(files);
}

// perl -i and ruby -i (the suffix of a backup attached): the code comes from -e or is the first
// operand, a script; the words after it are the files. `value_letters` take the next word when
// their cluster ends with them; `code_letters` among them give the code.
std::vector<overwrite> script_editor_files(std::span<const word> args, std::string_view value_letters,
                                           std::string_view code_letters) {
  bool in_place = false, code = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view t = args[i].text;
    if (t == "--") {
      ++i;
      break;
    }
    if (t.size() < 2 || t[0] != '-') break;
    if (t.starts_with("--")) continue;
    for (std::size_t k = 1; k < t.size(); ++k) {
      if (t[k] == 'i') {
        in_place = true;
        break;  // the rest is the backup's suffix
      }
      if (value_letters.find(t[k]) == std::string_view::npos) continue;
      code = code || code_letters.find(t[k]) != std::string_view::npos;
      if (k + 1 == t.size()) ++i;
      break;
    }
  }
  if (!in_place) return {};
  if (!code && i < args.size()) ++i;  // the script file
  return edited_files(args.subspan(std::min(i, args.size())));
}

std::vector<overwrite> perl_files(const parsed_args&, std::span<const word> args) {
  return script_editor_files(args, "eE", "eE");
}

std::vector<overwrite> ruby_files(const parsed_args&, std::span<const word> args) {
  return script_editor_files(args, "eErICE", "e");
}

// gawk -i inplace PROGRAM FILE…: the program from -f/-e/-E or the first operand; NAME=value
// operands are assignments, not files.
std::vector<overwrite> awk_files(const parsed_args& parsed, std::span<const word>) {
  bool in_place = false;
  for (const auto& [name, v] : parsed.values)
    if ((name == "-i" || name == "--include") && (v.text == "inplace" || v.text == "inplace.awk")) in_place = true;
  if (!in_place) return {};
  std::span<const word> files = parsed.operands;
  if (!parsed.value({"-f", "-e", "-E", "--file", "--source", "--exec"}) && !files.empty()) files = files.subspan(1);
  std::vector<word> named;
  for (const auto& f : files) {
    const std::size_t eq = f.text.find('=');
    const bool assignment = eq != std::string::npos && eq > 0 &&
                            std::all_of(f.text.begin(), f.text.begin() + static_cast<std::ptrdiff_t>(eq),
                                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!assignment) named.push_back(f);
  }
  return edited_files(named);
}

struct writer_row {
  std::string_view program;
  std::string_view value_letters;
  std::string_view value_longs;  // each between blanks
  targets_of targets;
  keeps_check keeps_old = never_keeps;
};

constexpr auto kWriters = std::to_array<writer_row>({
    {"cp", "St", " --suffix --target-directory --sparse --no-preserve ", copy_destination, keeps_destination},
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
    {"git", "cC", " --git-dir --work-tree --namespace --exec-path ", git_targets},
    {"uniq", "fsw", " --skip-fields --skip-chars --check-chars ", second_operand},
    {"sponge", "", "", every_operand, sponge_keeps},
    {"ffmpeg", "", "", ffmpeg_output},
    {"convert", "", "", image_output},
    {"composite", "", "", image_output},
    {"montage", "", "", image_output},
    {"mogrify", "", "", mogrify_files},
    {"magick", "", "", magick_output},
    {"gm", "", "", gm_output},
    {"sed", "efl", " --expression --file --line-length ", sed_files},
    {"perl", "", "", perl_files},
    {"ruby", "", "", ruby_files},
    {"awk", "fvFilEe", " --file --assign --field-separator --include --load --exec --source ", awk_files},
    {"gawk", "fvFilEe", " --file --assign --field-separator --include --load --exec --source ", awk_files},
    {"rsync", "eBTfM",
     " --exclude --include --filter --rsh --rsync-path --temp-dir --compare-dest --copy-dest --link-dest --backup-dir "
     "--suffix --chmod --chown --files-from --exclude-from --include-from --log-file --password-file --timeout "
     "--bwlimit --partial-dir --max-size --min-size --out-format --port ",
     rsync_destination, rsync_keeps},
});

const writer_row* writer_for(std::string_view program) {
  auto found = std::find_if(kWriters.begin(), kWriters.end(), [&](const writer_row& w) { return w.program == program; });
  return found == kWriters.end() ? nullptr : &*found;
}

}  // namespace

std::vector<overwrite> overwritten_files(const program_runs::program_run& run) {
  if (!run.known) return {};
  if (auto compiled = compiler_outputs(run)) return *compiled;
  if (auto module = interpreter_code::python_module(run)) return python_module_outputs(*module);
  const writer_row* row = writer_for(run.program);
  if (row == nullptr) {
    auto parsed = parse_args(run.args, "S", " --suffix ");
    if (parsed.has({"--help", "--version"})) return {};
    auto out = compressed_outputs(run.program, parsed);
    if (!out.empty() || std::find(kOtherOutputOptions.begin(), kOtherOutputOptions.end(), run.program) != kOtherOutputOptions.end())
      return out;
    return output_options(run.args);
  }
  auto parsed = parse_args(run.args, row->value_letters, row->value_longs);
  if (parsed.has({"--help", "--version"}) || row->keeps_old(parsed)) return {};
  return row->targets(parsed, run.args);
}

}  // namespace corvane::command_danger
