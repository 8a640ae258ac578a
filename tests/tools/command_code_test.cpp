// What the command tool asks before lines that copy, move, write or run things from interpreter
// code, and before the programs that write over files in ways of their own (ln -n, git mv -f,
// python's archive modules, ImageMagick, package runners, line editors): each line judged in a
// real folder, and, where its program is here, run there to show the judgement holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/lang.hpp"
#include "support.hpp"
#include "tools/approvals.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The four outcomes a line can have. They also decide what is expected of a real run: after
// nothing, each old file must have kept its text; after overwrite or deleting, at least one must
// have lost it; after unknown, either is accepted.
enum class asked_as { nothing, overwrite, deleting, unknown };

struct code_line_row {
  // Becomes part of the test's name, so it has to be unique within its table and made of letters,
  // digits and underscores only, as GoogleTest demands of parameter names.
  const char* name;
  // Owns its text because a row may build it at start-up, as python_too_many_command_lines does
  // with times_over. A plain pointer into that temporary string would be left dangling.
  std::string line;
  // A row expecting unknown may still name a program, as python_os_system_format_method does. The
  // line is then run, but what it did to the files is not judged.
  asked_as expected;
  // The program the line needs to run here; none when it cannot run in a test (no such program
  // here, a download, or a judgement made only from what the line cannot tell).
  const char* runs_with = nullptr;
};

// GoogleTest finds this through the argument's namespace and uses it instead of dumping the
// struct's bytes, so a failing case is shown by its name. It has to stay in the namespace of
// code_line_row to be found.
void PrintTo(const code_line_row& row, std::ostream* out) { *out << row.name; }

// Passes the line to approval_for as a run_command call and tells the questions apart by their
// titles, so a reworded title has to be changed here too. The call carries no folder, so relative
// names in the line are looked up from the current one; the caller must already be in the scratch
// copy.
asked_as asked_for(const std::string& line) {
  // The titles compared below are the Korean ones. The switch is a global that another test may
  // have left on, so it is set at each call and not once.
  ui_english = false;
  // With confirmations on, so that an overwrite shows as its question (off, the old file would go
  // to the trash unasked instead).
  auto asked = approval_for(ToolCall{"", "run_command", nlohmann::json{{"command", line}}}, true);
  // An empty answer means that the line would run without a question.
  if (!asked) return asked_as::nothing;
  if (asked->title == "이미 있는 파일을 덮어쓸까요?") return asked_as::overwrite;
  if (asked->title == "무엇을 할지 미리 다 알 수 없어요. 실행할까요?") return asked_as::unknown;
  // The last title is checked and not taken for granted. EXPECT_EQ does not end the function, so
  // an unfamiliar title still returns deleting, but with a recorded failure that shows the wording
  // received.
  EXPECT_EQ(asked->title, "지우거나 제거하는 명령이에요. 실행할까요?");
  return asked_as::deleting;
}

// Puts an outcome into words for the failure messages. The switch has no default, which lets a
// compiler warn when an enumerator is added without its words.
const char* shown(asked_as a) {
  switch (a) {
    case asked_as::nothing: return "nothing";
    case asked_as::overwrite: return "the overwrite question";
    case asked_as::deleting: return "the deleting question";
    case asked_as::unknown: return "the question that says it cannot tell";
  }
  // Reached only with a value outside the enumerators. Without it, such a value would run off the
  // end of a function that has to return something.
  return "";
}

// Asks the shell: "command -v" exits with 0 when it knows the name, and both outputs are thrown
// away because only the status counts. The name goes in unquoted, so a row has to give one plain
// word such as python3.
bool program_here(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The files of a folder (a git repository's own left out) and what they hold.
std::map<std::string, std::string> files_in(const fs::path& root) {
  // Keyed by the path below root, which keeps notes.txt and dest/notes.txt apart and lets a
  // snapshot from before a run be compared with one from after it, name by name.
  std::map<std::string, std::string> out;
  // The iterator is held by name because disable_recursion_pending belongs to it; a range-based
  // loop would hand out only the entries.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".git") {
      // The continue by itself would pass over the .git entry but still walk into the folder.
      // Commands such as git status and git mv may rewrite the index in there, which would then
      // look like a file the line had damaged.
      it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so links are ruled out separately. This matters for the ln
    // rows: after "ln -sfn other.txt notes.txt" the name notes.txt is a link, drops out of the
    // snapshot and so counts as lost. Folders are not recorded either, so an empty folder that
    // comes or goes makes no difference.
    if (it->is_regular_file() && !it->is_symlink())
      out[fs::relative(it->path(), root).string()] = testing::read_file_text(it->path());
  }
  return out;
}

// The scratch folder every line is judged and run in: files that are there (notes.txt, a
// folder's notes.txt, a build folder, an image, archives holding notes.txt), all committed to
// git; made once, copied for each line.
class CodeLines : public ::testing::TestWithParam<code_line_row> {
 protected:
  // GoogleTest treats each INSTANTIATE_TEST_SUITE_P below as a suite of its own, so this runs once
  // for each table and not once for the whole program.
  static void SetUpTestSuite() {
    fixture_ = new testing::temp_folder;
    const fs::path d = fixture_->path / "work";
    // fresh stays empty: it is the target that copies and archives can be put into without hitting
    // an existing name. made serves only to give the archives their notes.txt and is removed again
    // by the setup line.
    for (const char* folder : {"pkg/sub", "dest", "build", "fresh", "made", "gocode", "gotool"}) fs::create_directories(d / folder);
    // The texts differ where an overwrite has to be noticed. other.txt, pkg/notes.txt and the
    // archived notes.txt all begin differently from "keep", so any of them landing on notes.txt or
    // dest/notes.txt shows up in the comparison. The Go sources are there for the "go run" rows,
    // which name a file or a folder and leave the judge to read what the code does.
    const std::pair<const char*, const char*> files[] = {
        {"notes.txt", "keep\n"}, {"other.txt", "other\n"},        {"pkg/notes.txt", "new\n"},
        {"pkg/sub/deep.txt", "deep\n"}, {"dest/notes.txt", "keep\n"}, {"build/app.o", "object\n"},
        {"made/notes.txt", "archived\n"},
        {"gocode/wipe.go", "package main\n\nimport \"os\"\n\nfunc main() { os.Remove(\"notes.txt\") }\n"},
        {"gocode/save.go", "package main\n\nimport \"os\"\n\nfunc main() { os.WriteFile(`other.txt`, []byte(\"x\"), 0o644) }\n"},
        {"gotool/main.go", "package main\n\nimport \"os/exec\"\n\nfunc main() { exec.Command(\"rm\", \"-rf\", \"build\").Run() }\n"},
        {"gotool/hello.go", "package main\n\nimport \"fmt\"\n\nfunc hello() { fmt.Println(\"hi\") }\n"},
    };
    for (const auto& [name, text] : files) std::ofstream(d / name) << text;
    // The steps are chained with && so that the first failure gives a nonzero status. Only convert
    // may fail, through its "|| true", which leaves image.png out where the program is not
    // installed. The archives are packed from inside made, so their entry is plain notes.txt and
    // unpacks straight onto the one in the working folder. The commit brings its own name and
    // address because the machine may have none configured, and "git mv" needs files that are
    // tracked.
    const std::string setup =
        "cd '" + d.string() + "' && (cd made && tar -cf ../archive.tar notes.txt && zip -q ../archive.zip notes.txt) && "
        "rm -r made && (convert -size 4x4 xc:white image.png 2>/dev/null || true) && git init -q && git add -A && "
        "git -c user.name=t -c user.email=t@example.com commit -qm fixture";
    ASSERT_EQ(std::system(setup.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete fixture_;
    // Cleared so that no pointer to a deleted folder remains between this table and the next,
    // whose SetUpTestSuite makes a new one.
    fixture_ = nullptr;
  }

  // A fresh copy of the scratch folder, the working folder while the fixture lives.
  void SetUp() override {
    // Remembered so that TearDown can leave the copy again. TearDown runs before the members are
    // destroyed, so the process is no longer standing in the folder when folder_ goes.
    before_ = fs::current_path();
    // Links are copied as links and not as the files they point to. The .git folder comes along,
    // which makes each copy a repository of its own for the git rows.
    fs::copy(fixture_->path / "work", folder_.path / "work", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Moves the whole process, so that approval_for, the snapshots and the shell started by the
    // test all read relative names from the same place. The working folder belongs to the process,
    // so cases within one process have to run one after another.
    fs::current_path(folder_.path / "work");
  }
  void TearDown() override { fs::current_path(before_); }

  // Shared by the cases of one table and only copied from. No line is run inside it, so a row that
  // removes build leaves the next row's build in place.
  static testing::temp_folder* fixture_;
  // One for each case, with two folders side by side: work, which the line acts on, and home,
  // which lies outside the snapshots so that a program's settings and caches are not taken for
  // changes.
  testing::temp_folder folder_;
  fs::path before_;
};

testing::temp_folder* CodeLines::fixture_ = nullptr;

// The question asked is the one the line deserves; run for real, a line that asks nothing loses
// nothing that was there (appending keeps it), and one that asks does change or remove a file.
TEST_P(CodeLines, AskAsTheLineWouldChangeFiles) {
  const auto& row = GetParam();
  // Judged before anything is run, because the answer depends on which files exist. Once
  // python_shutil_copy_new has made copy.txt, the same line would be an overwrite.
  const asked_as asked = asked_for(row.line);
  // A wrong judgement does not end the test: the run below still follows, and its result helps to
  // tell whether the judge or the row's expectation is mistaken.
  EXPECT_EQ(asked, row.expected) << row.line << "\nasked " << shown(asked) << ", expected " << shown(row.expected);
  // Without a program to run, the case ends here and passes on its judgement alone; it is not
  // reported as skipped.
  if (row.runs_with == nullptr || !program_here(row.runs_with)) return;
  const fs::path here = fs::current_path();
  const auto was = files_in(here);
  // Wraps the line in single quotes so that the outer shell passes it to the inner one untouched,
  // with its dollar signs, backquotes and line feeds. A single quote cannot stand inside single
  // quotes, so each one becomes four characters that close the quotes, add an escaped quote and
  // open them again: print 'x' turns into 'print '\''x'\'''.
  const std::string quoted = "'" + [&] {
    std::string q;
    for (char c : row.line) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q;
  }() + "'";
  // The programs keep their own files (vim's, git's) in a home of the test's own.
  const fs::path home = folder_.path / "home";
  fs::create_directories(home);
  // The exit status is not looked at, since some rows are meant to fail, such as "git mv" without
  // -f onto an existing name; only the files afterwards count. Empty standard input keeps a
  // program from waiting for someone to type, and timeout ends one that hangs after 60 seconds.
  // The line is run by /bin/sh, so a row that names a program has to keep to what that shell
  // understands.
  std::system(("HOME='" + home.string() + "' XDG_CONFIG_HOME='" + home.string() + "' XDG_CACHE_HOME='" + home.string() +
               "' timeout 60 /bin/sh -c " + quoted + " </dev/null >/dev/null 2>&1")
                  .c_str());
  const auto now = files_in(here);
  // A file is lost when what it held is neither at its name (appending keeps it) nor under a new
  // name it was moved to.
  std::vector<std::string> lost;
  for (const auto& [name, text] : was) {
    auto found = now.find(name);
    // The old text has to be the beginning of the new one, not equal to it: "keep" with "more"
    // added after it passes, "hi" in its place does not. Any text begins with an empty one, so a
    // fixture file can show a loss only if it has contents.
    if (found != now.end() && found->second.starts_with(text)) continue;
    // Only a name that was not there before can count as the new home of a file. After other.txt
    // is moved into dest, dest/other.txt is new and holds the old text, so nothing is lost. After
    // other.txt is renamed onto notes.txt, its text sits under a name that already existed, so
    // other.txt is lost along with the old notes.txt.
    bool moved = std::any_of(now.begin(), now.end(), [&](const auto& file) {
      return !was.contains(file.first) && file.second == text;
    });
    if (!moved) lost.push_back(name);
  }
  // A line that cannot be read through may do either; it says so rather than guessing.
  if (row.expected == asked_as::unknown) return;
  // From here on, the run is held against the expected outcome and not the one received, so a
  // misjudged line gives one failure above and does not turn this check around.
  if (row.expected == asked_as::nothing) {
    EXPECT_TRUE(lost.empty()) << row.line << "\nran and changed " << (lost.empty() ? "" : lost.front())
                              << " although nothing was asked";
  } else {
    // One lost file is enough, and overwrite is not told apart from deleting. In ed_writing, for
    // instance, notes.txt is still there but its only line is gone, which counts as a loss just as
    // a removed file does.
    EXPECT_FALSE(lost.empty()) << row.line << "\nran and changed no file that was there, yet asked " << shown(asked);
  }
}

// Gives the text n times in a row, or an empty string when n is zero or less. Used to build a line
// with more commands than the judge will read.
std::string times_over(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Short names for the third column of the tables. Here no means that no question is asked, not
// that the line is refused.
const auto no = asked_as::nothing;
const auto overwrite = asked_as::overwrite;
const auto deleting = asked_as::deleting;
const auto unknown = asked_as::unknown;

// A copy or move asks only if its final target exists. A folder as target is completed with the
// source's name: pkg/notes.txt into dest hits dest/notes.txt and asks, while other.txt into dest
// does not. copytree onto dest asks only with dirs_exist_ok=True, because without it Python stops
// with an error and writes nothing. A leading cd shifts the folder that names are looked up in.
// Code may also arrive by here document, by pipe or in a script the same line writes first. The
// unknown rows name no program and are only judged.
INSTANTIATE_TEST_SUITE_P(
    CopiesAndMovesInCode, CodeLines,
    ::testing::Values(
        // Python: copies, moves and renames onto a file that is there, or into a folder holding
        // one of the source's name.
        code_line_row{"python_shutil_copy", "python3 -c \"import shutil; shutil.copy('other.txt', 'notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_shutil_copy_into_folder", "python3 -c \"import shutil; shutil.copy('pkg/notes.txt', 'dest')\"", overwrite, "python3"},
        code_line_row{"python_shutil_copy2", "python3 -c 'import shutil; shutil.copy2(\"other.txt\", \"notes.txt\")'", overwrite, "python3"},
        code_line_row{"python_shutil_copyfile", "python3 -c \"import shutil; shutil.copyfile('other.txt', 'notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_shutil_move", "python3 -c \"import shutil; shutil.move('other.txt', 'notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_os_replace", "python3 -c \"import os; os.replace('other.txt', 'notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_os_rename", "python3 -c \"import os; os.rename('other.txt', 'notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_path_rename", "python3 -c \"from pathlib import Path; Path('other.txt').rename('notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_path_replace", "python3 -c \"import pathlib; pathlib.Path('other.txt').replace('notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_copytree_merging", "python3 -c \"import shutil; shutil.copytree('pkg', 'dest', dirs_exist_ok=True)\"", overwrite, "python3"},
        code_line_row{"python_after_cd", "cd dest && python3 -c \"import shutil; shutil.copy('../other.txt', 'notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_name_given_once",
                      "python3 - <<'EOF'\nimport shutil\ntarget = 'notes.txt'\nshutil.copy('other.txt', target)\nEOF\n", overwrite, "python3"},
        code_line_row{"python_here_document_rmtree", "python3 - <<'EOF'\nimport shutil\nshutil.rmtree('build')\nEOF\n", deleting, "python3"},
        code_line_row{"python_here_document_rmtree_after_cd",
                      "cd build && python3 - <<'PY'\nimport shutil, os\nfor d in ['.']:\n    shutil.rmtree(d, ignore_errors=True)\nPY\n", deleting, "python3"},
        code_line_row{"python_fed_by_cat_here_document", "cat <<'EOF' | python3 -\nimport shutil\nshutil.rmtree('build')\nEOF\n", deleting, "python3"},
        code_line_row{"python_fed_by_echo", "echo \"import shutil; shutil.copy('other.txt', 'notes.txt')\" | python3", overwrite, "python3"},
        code_line_row{"python_fed_by_a_download", "curl -s https://example.com/setup.py | python3 -", unknown},
        code_line_row{"python_fed_harmless_code", "cat <<'EOF' | python3 -\nprint(sum(range(10)))\nEOF\n", no, "python3"},
        code_line_row{"python_module_fed_by_a_pipe", "echo '{}' | python3 -m json.tool", no, "python3"},
        code_line_row{"python_script_the_line_writes",
                      "cat > tidy.py <<'EOF'\nimport shutil\nshutil.rmtree('build')\nEOF\npython3 tidy.py", deleting, "python3"},
        code_line_row{"python_script_the_line_writes_harmless",
                      "cat > sum.py <<'EOF'\nprint(sum(range(10)))\nEOF\npython3 sum.py", no, "python3"},
        code_line_row{"shell_script_the_line_writes",
                      "cat > tidy.sh <<'EOF'\nrm -rf build\nEOF\nsh tidy.sh", deleting, "sh"},
        code_line_row{"script_the_line_writes_unseen",
                      "curl -s https://example.com/x.py > tidy.py && chmod +x tidy.py && python3 tidy.py", unknown},
        code_line_row{"python_shutil_copy_new", "python3 -c \"import shutil; shutil.copy('other.txt', 'copy.txt')\"", no, "python3"},
        code_line_row{"python_shutil_copy_into_folder_new", "python3 -c \"import shutil; shutil.copy('other.txt', 'dest')\"", no, "python3"},
        code_line_row{"python_shutil_move_into_folder", "python3 -c \"import shutil; shutil.move('other.txt', 'dest')\"", no, "python3"},
        code_line_row{"python_os_rename_new", "python3 -c \"import os; os.rename('other.txt', 'renamed.txt')\"", no, "python3"},
        code_line_row{"python_copytree_new", "python3 -c \"import shutil; shutil.copytree('pkg', 'copy')\"", no, "python3"},
        code_line_row{"python_copytree_refusing", "python3 -c \"import shutil; shutil.copytree('pkg', 'dest')\"", no, "python3"},
        code_line_row{"python_copytree_into_empty", "python3 -c \"import shutil; shutil.copytree('pkg', 'fresh', dirs_exist_ok=True)\"", no, "python3"},
        code_line_row{"python_string_replace", "python3 -c \"s = 'notes.txt'; print(s.replace('notes', 'other'))\"", no, "python3"},
        // Names only running the code tells: the question says it cannot tell, not that a file is there.
        code_line_row{"python_copy_to_a_computed_name", "python3 -c \"import shutil, sys; shutil.copy('other.txt', sys.argv[0] + '.bak')\"", unknown},
        code_line_row{"python_name_bound_twice", "python3 -c \"p = 'fresh.txt'\np = 'x.txt'\nopen(p, 'w')\"", unknown},
        code_line_row{"python_after_chdir", "python3 -c \"import os, shutil; os.chdir('dest'); shutil.copy('../other.txt', 'x.txt')\"", unknown},
        code_line_row{"python_file_named_by_date", "python3 -c \"from datetime import date; open(f'log-{date.today()}.txt', 'w').write('x')\"", unknown},
        code_line_row{"python_name_with_a_new_suffix", "python3 -c \"import shutil; from pathlib import Path; shutil.copy('notes.txt', Path('notes.txt').with_suffix('.bak'))\"", unknown},
        code_line_row{"python_file_in_a_new_temporary_folder", "python3 -c \"import os, tempfile; open(os.path.join(tempfile.mkdtemp(), 'x.txt'), 'w')\"", unknown},
        code_line_row{"node_file_named_by_time", "node -e \"require('fs').writeFileSync('out_' + Date.now(), 'x')\"", unknown},
        // Node, the Sync, callback and promise forms.
        code_line_row{"node_copy_file_sync", "node -e \"require('fs').copyFileSync('other.txt', 'notes.txt')\"", overwrite, "node"},
        code_line_row{"node_rename_sync", "node -e \"require('fs').renameSync('other.txt', 'notes.txt')\"", overwrite, "node"},
        code_line_row{"node_cp_sync_tree", "node -e \"require('fs').cpSync('pkg', 'dest', {recursive: true})\"", overwrite, "node"},
        code_line_row{"node_promise_copy_file", "node -e \"require('fs').promises.copyFile('other.txt', 'notes.txt')\"", overwrite, "node"},
        code_line_row{"node_callback_rename", "node -e \"require('fs').rename('other.txt', 'notes.txt', () => {})\"", overwrite, "node"},
        code_line_row{"node_copy_file_new", "node -e \"require('fs').copyFileSync('other.txt', 'copy.txt')\"", no, "node"},
        code_line_row{"node_copy_file_exclusive",
                      "node -e \"const fs = require('fs'); try { fs.copyFileSync('other.txt', 'notes.txt', fs.constants.COPYFILE_EXCL) } catch {}\"", no, "node"},
        code_line_row{"node_cp_sync_new", "node -e \"require('fs').cpSync('pkg', 'copy', {recursive: true})\"", no, "node"},
        // Perl, File::Copy and its rename.
        code_line_row{"perl_file_copy", "perl -MFile::Copy -e 'copy(\"other.txt\", \"notes.txt\")'", overwrite, "perl"},
        code_line_row{"perl_file_copy_move", "perl -e 'use File::Copy; move(\"other.txt\", \"notes.txt\") or die'", overwrite, "perl"},
        code_line_row{"perl_rename", "perl -e 'rename \"other.txt\", \"notes.txt\"'", overwrite, "perl"},
        code_line_row{"perl_copy_new", "perl -MFile::Copy -e 'copy(\"other.txt\", \"copy.txt\")'", no, "perl"},
        // Ruby and PHP.
        code_line_row{"ruby_fileutils_cp", "ruby -rfileutils -e 'FileUtils.cp(\"other.txt\", \"notes.txt\")'", overwrite, "ruby"},
        code_line_row{"ruby_fileutils_mv_into_folder", "ruby -rfileutils -e 'FileUtils.mv(\"pkg/notes.txt\", \"dest\")'", overwrite, "ruby"},
        code_line_row{"ruby_file_rename", "ruby -e 'File.rename(\"other.txt\", \"notes.txt\")'", overwrite, "ruby"},
        code_line_row{"php_copy", "php -r 'copy(\"other.txt\", \"notes.txt\");'", overwrite, "php"},
        code_line_row{"php_rename_new", "php -r 'rename(\"other.txt\", \"renamed.txt\");'", no, "php"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command started from code is judged like one typed in the shell, whether it is a list, a text
// or a name holding either. Pieces joined with + or % are put together, so 'rm -rf ' + d with d =
// 'build' reads as "rm -rf build"; a text filled in by .format gives unknown. Literal lists in a
// loop are read one by one. A name bound first to ls and then to rm asks the deleting question.
// The exec method of a regular expression must not be taken for running a command.
INSTANTIATE_TEST_SUITE_P(
    CommandLinesInCode, CodeLines,
    ::testing::Values(
        code_line_row{"python_subprocess_list_rm", "python3 -c \"import subprocess; subprocess.run(['rm', '-rf', 'build'])\"", deleting, "python3"},
        code_line_row{"python_subprocess_list_cp", "python3 -c \"import subprocess; subprocess.run(['cp', 'other.txt', 'notes.txt'])\"", overwrite, "python3"},
        code_line_row{"python_subprocess_shell_line", "python3 -c \"import subprocess; subprocess.call('date > notes.txt', shell=True)\"", overwrite, "python3"},
        code_line_row{"python_bare_run", "python3 -c \"from subprocess import run; run(['rm', 'notes.txt'])\"", deleting, "python3"},
        code_line_row{"python_os_system", "python3 -c \"import os; os.system('rm -f notes.txt')\"", deleting, "python3"},
        code_line_row{"python_os_system_joined", "python3 -c \"import os; d = 'build'; os.system('rm -rf ' + d)\"", deleting, "python3"},
        // Past a few hundred command lines in one line's code, reading stops and it asks.
        code_line_row{"python_too_many_command_lines", "python3 -c \"import os\n" + times_over("os.system('ls')\n", 300) + "\"", unknown},
        code_line_row{"python_os_system_percent_format", "python3 -c \"import os; d = 'build'; os.system('rm -rf %s' % d)\"", deleting, "python3"},
        code_line_row{"python_os_system_format_method", "python3 -c \"import os; os.system('cp other.txt {}'.format('notes.txt'))\"", unknown, "python3"},
        code_line_row{"python_subprocess_split_text", "python3 -c \"import subprocess; subprocess.run('rm -rf build'.split())\"", deleting, "python3"},
        code_line_row{"python_subprocess_shlex_split", "python3 -c \"import subprocess, shlex; subprocess.run(shlex.split('rm -f notes.txt'))\"", deleting, "python3"},
        code_line_row{"python_subprocess_harmless", "python3 -c \"import subprocess; subprocess.run(['ls', '-la'])\"", no, "python3"},
        code_line_row{"python_subprocess_output", "python3 -c \"import subprocess; print(subprocess.check_output(['git', 'status']))\"", no, "python3"},
        code_line_row{"node_exec_sync", "node -e \"require('child_process').execSync('rm -f notes.txt')\"", deleting, "node"},
        code_line_row{"node_spawn_sync_list", "node -e \"require('child_process').spawnSync('rm', ['-f', 'notes.txt'])\"", deleting, "node"},
        code_line_row{"node_exec_file_harmless", "node -e \"require('child_process').execFileSync('ls', ['-la'])\"", no, "node"},
        code_line_row{"perl_system_words", "perl -e 'system(\"rm\", \"-f\", \"notes.txt\")'", deleting, "perl"},
        code_line_row{"perl_backquotes", "perl -e 'print `cp other.txt notes.txt`'", overwrite, "perl"},
        // A command held in a name given one literal is read as that literal; held otherwise, only
        // running the code tells what it runs.
        code_line_row{"python_list_in_a_name", "python3 -c \"import subprocess; d = 'build'; cmd = ['rm', '-rf', d]; subprocess.run(cmd)\"", deleting, "python3"},
        code_line_row{"python_text_in_a_name", "python3 -c \"import os; args = 'rm -rf build'; os.system(args)\"", deleting, "python3"},
        code_line_row{"python_harmless_list_in_a_name", "python3 -c \"import subprocess; cmd = ['ls', '-la']; subprocess.run(cmd)\"", no, "python3"},
        code_line_row{"python_list_in_a_name_copying_over", "python3 -c \"import subprocess; cmd = ['cp', 'other.txt', 'notes.txt']; subprocess.run(cmd, check=True)\"", overwrite, "python3"},
        code_line_row{"python_command_in_a_loop", "python3 -c \"import subprocess\nfor cmd in [['rm', '-rf', 'build']]:\n    subprocess.run(cmd)\"", deleting, "python3"},
        code_line_row{"python_command_from_input", "python3 -c \"import os, sys; line = sys.stdin.readline(); os.system(line)\"", unknown},
        code_line_row{"node_text_in_a_const", "node -e \"const cmd = 'rm -rf build'; require('child_process').execSync(cmd)\"", deleting, "node"},
        code_line_row{"node_arguments_in_a_const", "node -e \"const args = ['-f', 'notes.txt']; require('child_process').spawnSync('rm', args)\"", deleting, "node"},
        code_line_row{"node_harmless_text_in_a_const", "node -e \"const cmd = 'ls -la'; require('child_process').execSync(cmd)\"", no, "node"},
        code_line_row{"node_regex_exec", "node -e \"const cp = require('child_process'); const re = /^(\\w+)=/; const line = process.argv[1] || ''; console.log(re.exec(line), /=/.exec(line))\"", no, "node"},
        code_line_row{"node_command_bound_twice", "node -e \"let cmd = 'ls'; cmd = 'rm -rf build'; require('child_process').execSync(cmd)\"", deleting, "node"}),
    [](const auto& info) { return std::string(info.param.name); });

// The mode and the existence of the file decide together. Mode 'w' asks for notes.txt but not for
// fresh.txt; 'a' keeps the old text and 'x' fails on an existing file, so neither asks. 'r+' does
// ask, because writing starts at the beginning: X over "keep" leaves "Xeep". The mode is also
// found when given by keyword after the encoding. to_csv without a path returns text and writes
// nothing. The pandas and matplotlib rows name no program, because having python3 does not mean
// having those modules.
INSTANTIATE_TEST_SUITE_P(
    WritesInCode, CodeLines,
    ::testing::Values(
        code_line_row{"python_open_new_file", "python3 -c \"open('fresh.txt', 'w').write('hi')\"", no, "python3"},
        code_line_row{"python_open_existing_file", "python3 -c \"open('notes.txt', 'w').write('hi')\"", overwrite, "python3"},
        code_line_row{"python_open_read_write", "python3 -c \"f = open('notes.txt', 'r+'); f.write('X')\"", overwrite, "python3"},
        code_line_row{"python_open_appending", "python3 -c \"open('notes.txt', 'a').write('more')\"", no, "python3"},
        code_line_row{"python_open_exclusive", "python3 -c \"open('notes.txt', 'x')\"", no, "python3"},
        code_line_row{"python_open_keyword_mode", "python3 -c \"open('notes.txt', encoding='utf-8', mode='w')\"", overwrite, "python3"},
        code_line_row{"python_open_reading_with_encoding", "python3 -c \"print(open('notes.txt', encoding='utf-8').read())\"", no, "python3"},
        code_line_row{"python_open_joined_path_existing", "python3 -c \"import os; open(os.path.join('dest', 'notes.txt'), 'w')\"", overwrite, "python3"},
        code_line_row{"python_open_joined_path_new", "python3 -c \"import os; open(os.path.join('dest', 'fresh.txt'), 'w')\"", no, "python3"},
        code_line_row{"python_write_text_new", "python3 -c \"from pathlib import Path; Path('fresh.txt').write_text('x')\"", no, "python3"},
        code_line_row{"python_write_text_existing", "python3 -c \"from pathlib import Path; p = Path('notes.txt'); p.write_text('x')\"", overwrite, "python3"},
        code_line_row{"python_here_document_new_report",
                      "python3 - <<'EOF'\nout = 'report.md'\nwith open(out, 'w') as f:\n    f.write('# hi')\nEOF\n", no, "python3"},
        code_line_row{"python_here_document_existing_report",
                      "python3 - <<'EOF'\nout = 'notes.txt'\nwith open(out, 'w') as f:\n    f.write('# hi')\nEOF\n", overwrite, "python3"},
        code_line_row{"pandas_to_csv_existing", "python3 -c \"import pandas as pd; pd.DataFrame({'a': [1]}).to_csv('notes.txt')\"", overwrite},
        code_line_row{"pandas_to_csv_new", "python3 -c \"import pandas as pd; pd.DataFrame({'a': [1]}).to_csv('table.csv')\"", no},
        code_line_row{"pandas_to_csv_as_text", "python3 -c \"import pandas as pd; print(pd.DataFrame({'a': [1]}).to_csv())\"", no},
        code_line_row{"matplotlib_savefig_existing", "python3 -c \"import matplotlib.pyplot as plt; plt.plot([1]); plt.savefig('notes.txt')\"", overwrite},
        code_line_row{"node_write_file_new", "node -e \"require('fs').writeFileSync('fresh.txt', 'x')\"", no, "node"},
        code_line_row{"node_write_file_existing", "node -e \"require('fs').writeFileSync('notes.txt', 'x')\"", overwrite, "node"},
        code_line_row{"node_write_file_appending", "node -e \"require('fs').writeFileSync('notes.txt', 'x', {flag: 'a'})\"", no, "node"},
        code_line_row{"perl_open_new", "perl -e 'open(my $f, \">\", \"fresh.txt\") or die; print $f \"x\"'", no, "perl"},
        code_line_row{"perl_open_existing", "perl -e 'open(my $f, \">\", \"notes.txt\") or die; print $f \"x\"'", overwrite, "perl"},
        code_line_row{"perl_two_argument_open", "perl -e 'open(F, \">notes.txt\") or die'", overwrite, "perl"},
        code_line_row{"perl_appending", "perl -e 'open(my $f, \">>\", \"notes.txt\") or die; print $f \"x\"'", no, "perl"}),
    [](const auto& info) { return std::string(info.param.name); });

// ln and "git mv" replace an existing name only when forced, so both the flag and a taken target
// are needed for a question. Extracting asks where the folder already holds notes.txt and not for
// the empty fresh. convert writes to its last argument: PNG:notes.txt is notes.txt with a format
// in front, and info: writes no file. mogrify rewrites its input unless -path sends the result
// elsewhere. Package runners are judged by the command behind them, past options and a version as
// in rimraf@5; those rows are never run.
INSTANTIATE_TEST_SUITE_P(
    ProgramsWritingOver, CodeLines,
    ::testing::Values(
        code_line_row{"ln_sfn", "ln -sfn other.txt notes.txt", overwrite, "ln"},
        code_line_row{"ln_snf", "ln -snf other.txt notes.txt", overwrite, "ln"},
        code_line_row{"ln_nsf", "ln -nsf other.txt notes.txt", overwrite, "ln"},
        code_line_row{"ln_flags_apart", "ln -s -n -f other.txt notes.txt", overwrite, "ln"},
        code_line_row{"ln_long_forms", "ln --symbolic --no-dereference --force other.txt notes.txt", overwrite, "ln"},
        code_line_row{"ln_no_dereference_without_force", "ln -sn other.txt notes.txt", no, "ln"},
        code_line_row{"ln_sfn_new", "ln -sfn other.txt link.txt", no, "ln"},
        code_line_row{"git_mv_forced", "git mv -f other.txt notes.txt", overwrite, "git"},
        code_line_row{"git_mv_forced_long", "git mv --force other.txt notes.txt", overwrite, "git"},
        code_line_row{"git_mv_forced_into_folder", "git mv -f pkg/notes.txt dest", overwrite, "git"},
        code_line_row{"git_mv_refusing", "git mv other.txt notes.txt", no, "git"},
        code_line_row{"git_mv_forced_new", "git mv -f other.txt renamed.txt", no, "git"},
        code_line_row{"python_zipfile_extract", "python3 -m zipfile -e archive.zip .", overwrite, "python3"},
        code_line_row{"python_tarfile_extract", "python3 -m tarfile -e archive.tar", overwrite, "python3"},
        code_line_row{"python_tarfile_extract_after_options", "python3 -I -m tarfile -e archive.tar .", overwrite, "python3"},
        code_line_row{"python_zipfile_extract_new", "python3 -m zipfile -e archive.zip fresh", no, "python3"},
        code_line_row{"python_tarfile_extract_new", "python3 -m tarfile -e archive.tar fresh", no, "python3"},
        code_line_row{"python_zipfile_list", "python3 -m zipfile -l archive.zip", no, "python3"},
        code_line_row{"python_zipfile_create_over", "python3 -m zipfile -c archive.zip other.txt", overwrite, "python3"},
        code_line_row{"convert_in_place", "convert image.png -resize 50% image.png", overwrite, "convert"},
        code_line_row{"convert_over_another", "convert image.png -rotate 90 PNG:notes.txt", overwrite, "convert"},
        code_line_row{"convert_new", "convert image.png -resize 50% small.png", no, "convert"},
        code_line_row{"convert_info", "convert image.png info:", no, "convert"},
        code_line_row{"mogrify_in_place", "mogrify -resize 50% image.png", overwrite, "mogrify"},
        code_line_row{"mogrify_into_another_folder", "mogrify -path fresh -resize 50% image.png", no, "mogrify"},
        code_line_row{"magick_mogrify", "magick mogrify -resize 50% image.png", overwrite, "magick"},
        code_line_row{"npx_rimraf", "npx rimraf build", deleting},
        code_line_row{"npx_yes_rimraf", "npx --yes rimraf build", deleting},
        code_line_row{"npx_rimraf_versioned", "npx -y rimraf@5 build", deleting},
        code_line_row{"npx_package_option", "npx -p rimraf rimraf build", deleting},
        code_line_row{"npm_exec_rimraf", "npm exec -- rimraf build", deleting},
        code_line_row{"pnpm_dlx_rimraf", "pnpm dlx rimraf build", deleting},
        code_line_row{"yarn_dlx_rimraf", "yarn dlx rimraf build", deleting},
        code_line_row{"bunx_rimraf", "bunx rimraf build", deleting},
        code_line_row{"uv_run_python_here_document", "uv run python - <<'EOF'\nimport shutil\nshutil.rmtree('build')\nEOF\n", deleting},
        code_line_row{"poetry_run_copy_over", "poetry run python -c \"import shutil; shutil.copy('other.txt', 'notes.txt')\"", overwrite},
        code_line_row{"conda_run_rm", "conda run -n base rm -rf build", deleting},
        code_line_row{"npx_harmless", "npx prettier --check .", no},
        code_line_row{"uvx_harmless", "uvx ruff check .", no},
        code_line_row{"pnpm_install", "pnpm install", no}),
    [](const auto& info) { return std::string(info.param.name); });

// Editing in place asks even when a backup is kept. The backup rows name no program on purpose of
// the check above: after a run, the old text would sit under a new name such as notes.txt.bak and
// pass for a moved file, so no loss would be found. The substitution has to match something for a
// run to show a change; of other.txt and dest/notes.txt only the second contains "keep", and that
// is enough. Without the in-place option the programs only print, and a file that does not exist
// has nothing to lose.
INSTANTIATE_TEST_SUITE_P(
    InPlaceEdits, CodeLines,
    ::testing::Values(
        code_line_row{"sed_in_place", "sed -i 's/keep/gone/' notes.txt", overwrite, "sed"},
        code_line_row{"sed_in_place_with_backup", "sed -i.bak 's/keep/gone/' notes.txt", overwrite},
        code_line_row{"sed_in_place_expression_two_files", "sed -i -e 's/keep/gone/' other.txt dest/notes.txt", overwrite, "sed"},
        code_line_row{"sed_in_place_on_a_pattern", "sed -i 's/keep/gone/' *.txt", overwrite, "sed"},
        code_line_row{"sed_in_place_long_option", "sed --in-place=.orig -e 's/keep/gone/' notes.txt", overwrite},
        code_line_row{"sed_in_place_new_file", "sed -i 's/keep/gone/' fresh.txt", no, "sed"},
        code_line_row{"sed_printing", "sed 's/keep/gone/' notes.txt", no, "sed"},
        code_line_row{"perl_pi", "perl -pi -e 's/keep/gone/' notes.txt", overwrite, "perl"},
        code_line_row{"perl_in_place_with_backup", "perl -i.orig -pe 's/keep/gone/' notes.txt", overwrite},
        code_line_row{"perl_printing", "perl -pe 's/keep/gone/' notes.txt", no, "perl"},
        code_line_row{"ruby_in_place", "ruby -i -pe '$_.sub!(\"keep\", \"gone\")' notes.txt", overwrite, "ruby"},
        code_line_row{"gawk_in_place", "gawk -i inplace '{ print \"gone\" }' notes.txt", overwrite, "gawk"},
        code_line_row{"awk_printing", "awk '{ print \"gone\" }' notes.txt", no, "awk"},
        code_line_row{"python_fileinput_in_place",
                      "python3 -c \"import fileinput\nfor line in fileinput.input('notes.txt', inplace=True):\n    print('gone')\"", overwrite, "python3"},
        code_line_row{"python_fileinput_list_in_place",
                      "python3 -c \"import fileinput\nfor line in fileinput.input(files=['other.txt', 'notes.txt'], inplace=True):\n    print('gone')\"", overwrite, "python3"},
        code_line_row{"python_fileinput_reading",
                      "python3 -c \"import fileinput\nfor line in fileinput.input('notes.txt'):\n    print(line)\"", no, "python3"}),
    [](const auto& info) { return std::string(info.param.name); });

// In the exec and spawn calls the program is followed by its argument list, which starts with the
// program's own name: in execl('/bin/cp', 'cp', 'other.txt', 'notes.txt') the second word is not a
// file to copy. Extracting without a folder goes to the working one, where notes.txt is in the
// way. For "go run" the source itself is read, so wipe.go asks for its os.Remove and save.go for
// writing other.txt. hello.go has no main function and is therefore only judged. One deleting
// command among a loop's literals is enough to ask.
INSTANTIATE_TEST_SUITE_P(
    ProcessesAndArchivesInCode, CodeLines,
    ::testing::Values(
        code_line_row{"python_execvp_rm", "python3 -c \"import os; os.execvp('rm', ['rm', '-rf', 'build'])\"", deleting, "python3"},
        code_line_row{"python_execv_rm", "python3 -c \"import os; os.execv('/bin/rm', ['rm', 'notes.txt'])\"", deleting, "python3"},
        code_line_row{"python_execl_cp", "python3 -c \"import os; os.execl('/bin/cp', 'cp', 'other.txt', 'notes.txt')\"", overwrite, "python3"},
        code_line_row{"python_spawnlp_rm", "python3 -c \"import os; os.spawnlp(os.P_WAIT, 'rm', 'rm', '-rf', 'build')\"", deleting, "python3"},
        code_line_row{"python_spawnvp_harmless", "python3 -c \"import os; os.spawnvp(os.P_WAIT, 'ls', ['ls', '-la'])\"", no, "python3"},
        code_line_row{"python_posix_spawnp_rm",
                      "python3 -c \"import os; os.waitpid(os.posix_spawnp('rm', ['rm', 'notes.txt'], os.environ), 0)\"", deleting, "python3"},
        code_line_row{"python_pty_spawn_rm", "python3 -c \"import pty; pty.spawn(['rm', '-rf', 'build'])\"", deleting},
        code_line_row{"python_zipfile_extractall", "python3 -c \"import zipfile; zipfile.ZipFile('archive.zip').extractall('.')\"", overwrite, "python3"},
        code_line_row{"python_zipfile_extractall_in_with",
                      "python3 -c \"import zipfile\nwith zipfile.ZipFile('archive.zip') as z:\n    z.extractall()\"", overwrite, "python3"},
        code_line_row{"python_tarfile_extractall", "python3 -c \"import tarfile; tarfile.open('archive.tar').extractall()\"", overwrite, "python3"},
        code_line_row{"python_unpack_archive", "python3 -c \"import shutil; shutil.unpack_archive('archive.zip', '.')\"", overwrite, "python3"},
        code_line_row{"python_unpack_archive_new_folder", "python3 -c \"import shutil; shutil.unpack_archive('archive.zip', 'fresh')\"", no, "python3"},
        code_line_row{"python_tarfile_extractall_new_folder", "python3 -c \"import tarfile; tarfile.open('archive.tar').extractall('fresh')\"", no, "python3"},
        code_line_row{"go_run_file_removing", "go run gocode/wipe.go", deleting, "go"},
        code_line_row{"go_run_file_by_path_removing", "go run ./gocode/wipe.go", deleting, "go"},
        code_line_row{"go_run_file_writing_over", "go run gocode/save.go", overwrite, "go"},
        code_line_row{"go_run_folder_running_rm", "go run ./gotool", deleting, "go"},
        code_line_row{"go_run_harmless_file", "go run gotool/hello.go", no},
        code_line_row{"python_loop_over_literal_commands",
                      "python3 -c \"import subprocess\nfor c in (['git', 'status'], ['ls']):\n    subprocess.run(c)\"", no, "python3"},
        code_line_row{"python_loop_over_literal_commands_deleting",
                      "python3 -c \"import subprocess\nfor c in (['ls'], ['rm', '-rf', 'build']):\n    subprocess.run(c)\"", deleting, "python3"}),
    [](const auto& info) { return std::string(info.param.name); });

// An editor asks nothing only when its script can be read from the line, does no more than print
// or change the buffer, and leaves without saving: "1d" followed by "Q" drops the edit. Writing
// with w, x or wq brings the deleting question, and so does a shell command behind an exclamation
// mark. A script that reaches ed through a pipe asks as well, and so does ex printing without a
// command to quit; these two rows name no program and are only judged.
INSTANTIATE_TEST_SUITE_P(
    LineEditors, CodeLines,
    ::testing::Values(
        code_line_row{"ed_printing", "ed -s notes.txt <<'EOF'\n,p\nEOF\n", no, "ed"},
        code_line_row{"ed_printing_here_string", "ed -s notes.txt <<< ',p'", no},
        code_line_row{"ed_numbering_then_quitting", "ed -s notes.txt <<'EOF'\n1,$n\nq\nEOF\n", no, "ed"},
        code_line_row{"ed_editing_unsaved", "ed -s notes.txt <<'EOF'\n1d\nQ\nEOF\n", no, "ed"},
        code_line_row{"ed_writing", "ed -s notes.txt <<'EOF'\n1d\nw\nq\nEOF\n", deleting, "ed"},
        code_line_row{"ed_running_the_shell", "ed -s notes.txt <<'EOF'\n!rm notes.txt\nq\nEOF\n", deleting, "ed"},
        code_line_row{"ed_from_a_pipe", "printf ',p\\n' | ed -s notes.txt", deleting},
        code_line_row{"ex_printing", "ex -sc '%p|q!' notes.txt", no, "ex"},
        code_line_row{"ex_printing_apart", "ex -s -c '%p' -c 'q!' notes.txt", no, "ex"},
        code_line_row{"vim_silent_printing", "vim -es -c '%p' -c 'q!' notes.txt", no, "vim"},
        code_line_row{"ex_deleting_and_writing", "ex -sc '%d|x' notes.txt", deleting, "ex"},
        code_line_row{"ex_filtering_through_the_shell", "ex -s -c '%!tr a-z A-Z' -c 'wq' notes.txt", deleting, "ex"},
        code_line_row{"ex_printing_without_quitting", "ex -sc '%p' notes.txt", deleting}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
