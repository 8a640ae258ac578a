// Where the command tool's lines write and what they run, found on disk: the folder a line's cd
// leads to, the archives it unpacks and the folders it copies whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/command_danger.hpp"
#include "commands/program_runs.hpp"
#include "tools/approvals.hpp"
#include "support.hpp"

namespace corvane {
namespace {

// The folder a line's cd, pushd and popd lead to is where its scripts and written files are
// found; a folder only running the line tells makes them unknown, and an unknown one asks.
TEST(ApprovalRulesPath, FoldersChangedOnTheLineAreFollowed) {
  testing::temp_folder dir;
  const std::string d = dir.path.string();
  std::filesystem::create_directories(dir.path / "scripts");
  std::filesystem::create_directories(dir.path / "sub");
  std::ofstream(dir.path / "notes.txt") << "keep";
  std::ofstream(dir.path / "sub" / "kept.txt") << "keep";
  std::ofstream(dir.path / "scripts" / "clean.sh") << "#!/bin/bash\nrm -f ../notes.txt\n";
  std::ofstream(dir.path / "scripts" / "build.sh") << "#!/bin/bash\necho built\n";
  std::ofstream(dir.path / "scripts" / "empty.sh") << "#!/bin/sh\n: > ../notes.txt\n";
  std::ofstream(dir.path / "tidy.py") << "#!/usr/bin/env python3\nimport os\nos.remove('notes.txt')\n";
  std::ofstream(dir.path / "sum.py") << "#!/usr/bin/python3\nprint(sum(range(10)))\n";
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  struct row {
    std::string command;
    bool deletes;
  };
  const row rows[] = {
      {"cd '" + d + "/scripts' && ./clean.sh", true},
      {"cd scripts; ./clean.sh", true},
      {"pushd scripts && ./clean.sh", true},
      {"cd scripts && bash clean.sh", true},
      {"(cd scripts && ./clean.sh)", true},
      {"cd sub && cd ../scripts && ./clean.sh", true},
      {"env A=1 sh -c 'cd scripts && ./clean.sh'", true},
      {"cd scripts && sh -c './clean.sh'", true},
      {"cd \"$WHERE\" && ./clean.sh", true},      // a folder only running the line tells
      {"cd - && ./build.sh", true},
      {"cd $(ls -d s*) && ./build.sh", true},
      {"cd missing && ./build.sh", true},           // a cd that fails leaves the line elsewhere
      {"false || cd scripts; ./build.sh", true},
      {"find . -execdir ./build.sh \\;", true},
      {"cd scripts && ./build.sh", false},
      {"cd scripts && ./clean.sh --help", true},    // the script's own words are not options of rm
      {"(cd scripts) && ./clean.sh", false},        // the subshell's folder ends with it
      {"sh -c 'cd scripts'; ./clean.sh", false},
      {"pushd scripts && popd && ./clean.sh", false},
      {"cd scripts && cd .. && ./clean.sh", false},
      {"./tidy.py", true},                          // another language's code is looked at
      {"python3 tidy.py", true},
      {"cd sub && python3 ../tidy.py", true},
      {"./sum.py", false},
      {"python3 sum.py", false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_dangerous_command(r.command), r.deletes) << r.command;

  struct write_row {
    std::string command;
    bool overwrites;
  };
  const write_row writes[] = {
      {"cd sub && echo > kept.txt", true},
      {"cd sub && cp ../notes.txt kept.txt", true},
      {"cd sub && echo > notes.txt", false},
      {"cd sub; cd ..; date > notes.txt", true},
      {"cd scripts && sh empty.sh", true},          // the script's names are from its folder
      {"cd sub && date > ../sub/new.txt", false},
      {"cd \"$X\" && echo > new.txt", true},
      {"cd sub > notes.txt", true},                 // the redirection is made before the cd
  };
  for (const auto& w : writes) EXPECT_EQ(overwrites_existing_file(w.command, regular_file_exists), w.overwrites) << w.command;
  std::filesystem::current_path(before);
}

// Unpacking an archive and copying a folder whole ask when a file they write is there: the
// archive's members are listed by its own program, the copied tree is looked into; what cannot be
// listed asks.
TEST(ApprovalRulesPath, UnpackingAndTreeCopiesAskOnlyOverFiles) {
  testing::temp_folder dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  for (const char* folder : {"pkg/sub", "dest", "dest2/pkg", "fresh", "made"}) std::filesystem::create_directories(folder);
  for (const char* file : {"pkg/notes.txt", "pkg/sub/deep.txt", "made/notes.txt", "made/other.txt"})
    std::ofstream(file) << "new";
  ASSERT_EQ(std::system("cd made && tar -cf ../archive.tar notes.txt && tar -czf ../archive.tgz notes.txt && "
                        "tar -cf ../other.tar other.txt && tar -cf ../nested.tar ../made/notes.txt 2>/dev/null && "
                        "zip -q ../archive.zip notes.txt"),
            0);
  std::filesystem::remove_all("made");
  for (const char* file : {"notes.txt", "dest/notes.txt", "dest2/pkg/notes.txt"}) std::ofstream(file) << "keep";
  struct row {
    std::string command;
    bool overwrites;
  };
  const row rows[] = {
      {"tar -xf archive.tar", true},
      {"tar xzf archive.tgz", true},
      {"tar --extract --file=archive.tar", true},
      {"tar -C dest -xf archive.tar", true},
      {"tar -xf nested.tar --strip-components=1 -C dest", true},
      {"unzip -o archive.zip", true},
      {"unzip -o archive.zip -d dest", true},
      {"curl -sL https://example.com/a.tgz | tar -xz", true},  // input cannot be listed
      {"tar -xf \"$A\"", true},
      {"tar -xf missing.tar", true},
      {"cp -r pkg/. dest/", true},
      {"cp -rT pkg dest", true},
      {"cp -R pkg dest2", true},
      {"rsync -a pkg/ dest/", true},
      {"rsync -a pkg dest2/", true},
      {"tar -xf other.tar", false},
      {"tar -xf archive.tar -C fresh", false},
      {"tar -xkf archive.tar", false},
      {"tar -tf archive.tar", false},
      {"tar -xOf archive.tar", false},
      {"unzip archive.zip", false},                         // asks on its own input, gets none, keeps
      {"unzip -o archive.zip -d fresh", false},
      {"unzip -l archive.zip", false},
      {"cp -r pkg fresh", false},
      {"cp -r pkg copy", false},
      {"cp pkg/. dest/", false},                            // not recursive: copies no folder
      {"rsync -an pkg/ dest/", false},
  };
  for (const auto& r : rows) EXPECT_EQ(overwrites_existing_file(r.command, regular_file_exists), r.overwrites) << r.command;
  std::filesystem::current_path(before);
}

// Which archive a line unpacks, how its program lists it and where the members land.
TEST(ApprovalRulesPath, UnpackingNamesTheArchiveAndWhereItsMembersLand) {
  struct row {
    const char* line;
    std::optional<std::string> program, archive, into;
    bool by_base_name = false;
    int strip = 0;
  };
  const row rows[] = {
      {"tar xzvf a.tgz -C out", "tar", "a.tgz", "out"},
      {"tar xfC a.tar out", "tar", "a.tar", "out"},
      {"bsdtar -x -f a.tar --strip-components 2", "bsdtar", "a.tar", std::nullopt, false, 2},
      {"tar --get --directory=out -f a.tar", "tar", "a.tar", "out"},
      {"unzip -oj a.zip -d out", "unzip", "a.zip", "out", true},
      {"unzip -o a.zip -x skip.txt", "unzip", "a.zip", std::nullopt},
      {"7z e -y -oout a.7z", "7z", "a.7z", "out", true},
      {"7za x -aoa a.7z", "7za", "a.7z", std::nullopt},
      {"tar -czf a.tgz dir", std::nullopt},
      {"tar -xf a.tar --skip-old-files", std::nullopt},
      {"unzip -n a.zip", std::nullopt},
      {"7z x a.7z", std::nullopt},  // asks on its input, gets none
      {"7z x -y -aos a.7z", std::nullopt},
      {"7z a -y a.7z dir", std::nullopt},
  };
  for (const auto& r : rows) {
    auto read = program_runs::read_program_runs(r.line);
    ASSERT_EQ(read.runs.size(), 1u) << r.line;
    auto u = command_danger::unpacks(read.runs[0]);
    ASSERT_EQ(u.has_value(), r.program.has_value()) << r.line;
    if (!u) continue;
    EXPECT_EQ(u->program, *r.program) << r.line;
    EXPECT_EQ(u->archive ? std::optional(u->archive->text) : std::nullopt, r.archive) << r.line;
    EXPECT_EQ(u->into ? std::optional(u->into->text) : std::nullopt, r.into) << r.line;
    EXPECT_EQ(u->by_base_name, r.by_base_name) << r.line;
    EXPECT_EQ(u->strip, r.strip) << r.line;
  }
}

}  // namespace
}  // namespace corvane
