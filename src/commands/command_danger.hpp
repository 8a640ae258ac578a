#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/program_runs.hpp"

namespace corvane::command_danger {

// Which programs of this system delete or remove something (files, file systems, packages,
// accounts, uncommitted work, scheduled jobs, every process) or stop the machine, so that the command tool asks the user before running them.
// Pure; safe from any thread.

// Whether this run must be confirmed first: a program on the list with the arguments that make
// it delete or edit files in place, or a program that cannot be known without running the line.
// Code handed to an interpreter is the caller's to judge (interpreter_code::effects_of).
bool asks(const program_runs::program_run& run);

// Whether asks holds because what the run does is known only when the line runs: its program
// word expands or globs, or an interpreter runs code fed through a pipe the line does not show.
bool unknowable(const program_runs::program_run& run);

// A file a program writes over by its name, as the shell word naming it. When that names a
// folder, the files written are those inside it with the base names of `into` (cp a b folder/).
struct overwrite {
  shell_words::word path;
  std::vector<shell_words::word> into;
  // Whole trees copied (cp -r, rsync -a): a source that is a folder writes its files into the
  // folder of its name inside `path`; into `path` itself with `contents` (cp -T, a source named
  // "dir/."), or, with `slash_contents`, when the source ends in "/" (rsync).
  bool recursive = false;
  bool contents = false;
  bool slash_contents = false;
  // `path` is a pattern the shell turns into the files it matches, each written over (sed -i
  // on *.md).
  bool each_match = false;
  bool operator==(const overwrite&) const = default;
};

// The files this run replaces or empties if they exist: the destination of cp, mv, install,
// ln -f, git mv -f and rsync, tee's and sponge's files, sort -o, curl -o, wget -O, uniq's output,
// ffmpeg -y's, ImageMagick's output and mogrify's files, what a forced gzip or gunzip writes, the
// archive python3 -m zipfile -c makes, the one path git checkout restores, and any other
// program's output option (-o F, --output F, -out F), and the files edited in place (sed -i,
// perl -i, ruby -i, gawk -i inplace). The caller looks at which exist (and asks
// the overwrite question); forms that keep the old file (cp -n, mv --backup, tee -a) name none.
std::vector<overwrite> overwritten_files(const program_runs::program_run& run);

// An archive a run unpacks over what is already there (tar -x, unzip -o, 7z x -y, python3 -m
// zipfile -e and -m tarfile -e, listed by unzip and tar): `program` with list_args and the
// archive lists its members, one a line (7-Zip: "Path = " records
// after its "----------" line). No archive: it is read from input, which cannot be listed.
struct unpacking {
  std::string program;
  std::vector<std::string> list_args;
  std::optional<shell_words::word> archive;
  std::optional<shell_words::word> into;  // -C, -d, -o: the folder members land in
  bool by_base_name = false;              // 7z e, unzip -j
  int strip = 0;                          // tar --strip-components
  bool seven_zip = false;
};
std::optional<unpacking> unpacks(const program_runs::program_run& run);

// Whether the text, cut roughly into words, names a program the rules know together with the
// arguments that make it ask (rm anywhere; git only before rm or clean). For lines that cannot be
// read to the end (an unclosed quote): there a mention is enough to ask.
bool mentions_rule_program(std::string_view text);

}  // namespace corvane::command_danger
