/*
 * Checks what read_program_runs finds in a shell command line without running it: the programs
 * that would be started, with arguments, script file, starting folder and input. Wrappers such as
 * sudo or env are stepped through, and command strings given to sh -c or eval are read in turn,
 * down to a nesting limit. Whatever the line alone cannot settle is expected as unknown, through a
 * cleared known flag or an empty optional, rather than as a guess. The first tables compare
 * programs and arguments only, and later tests look at the other fields of a run.
 */
#include "commands/program_runs.hpp"

#include <gtest/gtest.h>

namespace corvane::program_runs {
namespace {

// Each run as its program followed by its arguments; "?" before a program that is not known.
using runs_text = std::vector<std::vector<std::string>>;

// Flattens a reading into nested word lists so that a failed comparison prints readably. Folder,
// script, input and the other fields are dropped, so they need checks of their own.
runs_text as_text(const reading& read) {
  runs_text out;
  for (const auto& run : read.runs) {
    auto& words = out.emplace_back();
    words.push_back(run.known ? run.program : "?" + run.program);
    for (const auto& a : run.args) words.push_back(a.text);
  }
  return out;
}

struct run_row {
  const char* name;
  const char* line;
  runs_text runs;
};

class FindsPrograms : public ::testing::TestWithParam<run_row> {};

TEST_P(FindsPrograms, ThroughWhatOnlyRunsThem) {
  auto read = read_program_runs(GetParam().line);
  EXPECT_EQ(as_text(read), GetParam().runs);
  // An unknown program does not make a reading incomplete, so both flags are checked for the
  // Unknown rows as well.
  EXPECT_TRUE(read.complete);
  EXPECT_FALSE(read.too_deep);
}

// Getting past a wrapper means knowing which of its options take a value: in "sudo -Eu root rm x"
// the u at the end of the cluster consumes "root", leaving rm as the program. find is reported
// itself, followed by the program its -exec starts, whereas sudo, env and the like vanish from the
// result. A wrapper with nothing to run, such as "sudo -v", gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Valid, FindsPrograms,
    ::testing::Values(
        run_row{"base_name_lower_cased", "/usr/bin/RM -f x", {{"rm", "-f", "x"}}},
        run_row{"sudo_options_and_values", "sudo -u root -E -- rm x", {{"rm", "x"}}},
        run_row{"sudo_value_in_cluster", "sudo -Eu root rm x", {{"rm", "x"}}},
        run_row{"sudo_attached_value", "sudo -uroot rm x", {{"rm", "x"}}},
        run_row{"sudo_long_values", "sudo --user root --group=g rm x", {{"rm", "x"}}},
        run_row{"sudo_assignment", "sudo A=1 rm x", {{"rm", "x"}}},
        run_row{"env_options_and_assignments", "env -i -u HOME - A=1 rm x", {{"rm", "x"}}},
        run_row{"env_split_string", "env -S 'rm -f x'", {{"rm", "-f", "x"}}},
        run_row{"nice_old_numeric_option", "nice -10 rm x", {{"rm", "x"}}},
        run_row{"nice_value", "nice -n 5 rm x", {{"rm", "x"}}},
        run_row{"wrappers_in_a_row", "sudo env A=1 nohup time -p exec -a name nice rm x", {{"rm", "x"}}},
        run_row{"timeout_duration", "timeout -s KILL 5 rm x", {{"rm", "x"}}},
        run_row{"chroot_new_root", "chroot /mnt rm x", {{"rm", "x"}}},
        run_row{"xargs_options", "xargs -0 -n 1 -I{} -P 4 rm {}", {{"rm", "{}"}}},
        run_row{"xargs_long_value", "xargs --delimiter '\\n' rm", {{"rm"}}},
        run_row{"command_p", "command -p rm x", {{"rm", "x"}}},
        run_row{"busybox_applet", "busybox rm x", {{"rm", "x"}}},
        run_row{"sh_c", "sh -c 'rm x; ls'", {{"rm", "x"}, {"ls"}}},
        run_row{"bash_c_in_a_cluster", "bash -lc 'rm x'", {{"rm", "x"}}},
        run_row{"shell_options_before_the_string", "bash -o pipefail -c 'rm x' name arg", {{"rm", "x"}}},
        run_row{"shell_in_a_shell", "sh -c \"dash -c 'rm x'\"", {{"rm", "x"}}},
        run_row{"eval_joins_its_words", "eval 'rm -f' x", {{"rm", "-f", "x"}}},
        run_row{"su_command", "su - root -c 'rm x'", {{"rm", "x"}}},
        run_row{"runuser_user_then_program", "runuser -u me -- rm x; runuser -u me rm y", {{"rm", "x"}, {"rm", "y"}}},
        run_row{"runuser_command", "runuser - me -c 'rm x'", {{"rm", "x"}}},
        run_row{"trap_action", "trap 'rm -f $tmp' EXIT", {{"rm", "-f", "$tmp", "EXIT"}}},
        run_row{"watch_joins_its_words", "watch -n 1 rm x", {{"rm", "x"}}},
        run_row{"find_exec", "find . -exec rm {} \\; -print",
                {{"find", ".", "-exec", "rm", "{}", ";", "-print"}, {"rm", "{}"}}},
        run_row{"find_execdir_through_sudo", "find . -execdir sudo rm {} +",
                {{"find", ".", "-execdir", "sudo", "rm", "{}", "+"}, {"rm", "{}"}}},
        run_row{"shell_script_file", "sh script.sh a", {{"sh", "script.sh", "a"}}},
        run_row{"base_name_known_after_expanding_folder", "$HOME/bin/rm x", {{"rm", "x"}}},
        run_row{"test_bracket_is_a_program", "[ -f x ]", {{"[", "-f", "x", "]"}}},
        run_row{"wrapper_alone_runs_nothing", "sudo -v; xargs", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first "?" is the mark added by as_text, so "?r?" is the unknown program "r?". Names are
// lower-cased even when unknown, which turns $CMD into $cmd. A substitution's own run comes before
// the run that uses it: which rm, then the program it would name.
INSTANTIATE_TEST_SUITE_P(
    Unknown, FindsPrograms,
    ::testing::Values(run_row{"program_from_a_variable", "$X a", {{"?$x", "a"}}},
                      run_row{"program_from_a_substitution", "$(which rm) a", {{"which", "rm"}, {"?$(which rm)", "a"}}},
                      run_row{"program_globbed", "/bin/r? a", {{"?r?", "a"}}},
                      run_row{"program_by_brace_expansion", "{rm,x}", {{"?{rm,x}"}}},
                      run_row{"shell_reading_its_input", "echo rm x | sh", {{"echo", "rm", "x"}, {"?sh"}}},
                      run_row{"wrapped_unknown_program", "sudo \"$CMD\" a", {{"?$cmd", "a"}}},
                      run_row{"command_only_looks_up", "command -v rm", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramRuns, CommandStringsNestedTooDeepAreNotRead) {
  // Each eval hands the rest of its words over as a new command string, so count evals before ls
  // make count levels of nesting.
  auto evals = [](int count) {
    std::string line;
    for (int i = 0; i < count; ++i) line += "eval ";
    return line + "ls";
  };
  auto within = read_program_runs(evals(shell_words::kMaxNesting));
  EXPECT_FALSE(within.too_deep);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(as_text(within), (runs_text{{"ls"}}));
  EXPECT_TRUE(read_program_runs(evals(shell_words::kMaxNesting + 1)).too_deep);

  // Wraps a line as a double-quoted sh -c argument. The four characters that stay special inside
  // double quotes are escaped, so reading one level gives back the exact line: ls becomes sh -c
  // "ls", then sh -c "sh -c \"ls\"". The escapes multiply with each layer, so the text grows
  // quickly.
  auto in_sh_c = [](const std::string& line) {
    std::string quoted = "sh -c \"";
    for (char c : line) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  };
  std::string shells = "ls";
  for (int i = 0; i < shell_words::kMaxNesting; ++i) shells = in_sh_c(shells);
  auto deepest = read_program_runs(shells);
  EXPECT_FALSE(deepest.too_deep);
  EXPECT_EQ(as_text(deepest), (runs_text{{"ls"}}));
  // One more layer than the deepest line that was still read.
  EXPECT_TRUE(read_program_runs(in_sh_c(shells)).too_deep);
}

TEST(ProgramRuns, AnUnclosedQuoteInACommandStringMakesTheReadingIncomplete) {
  // The outer double quotes are closed; only the inner string, echo 'x, lacks its end. The run
  // found so far is still reported, so callers have to look at complete as well.
  auto read = read_program_runs("sh -c \"echo 'x\"");
  EXPECT_FALSE(read.complete);
  EXPECT_EQ(as_text(read), (runs_text{{"echo", "x"}}));
}

TEST(ProgramRuns, RunsKeepTheFunctionsTheySitIn) {
  auto read = read_program_runs("f() { sudo f; }");
  // The definition alone yields this run, and sudo is stepped through, leaving f as a program
  // recorded inside the function f.
  ASSERT_EQ(read.runs.size(), 1u);
  EXPECT_EQ(read.runs[0].functions, std::vector<std::string>{"f"});
}

// The script file a run would carry out: what a shell is given to read, or a program named by a
// path (a shell script only by its first line, which the caller reads).
TEST(ProgramRuns, RunsNameTheScriptsTheyCarryOut) {
  struct row {
    const char* line;
    std::optional<std::string> script;
    // True when a shell is given the file to read, false when the path itself is the program.
    bool by_shell = true;
  };
  const row rows[] = {
      {". ./cleanup.sh", "./cleanup.sh"},
      {"source tidy.sh arg", "tidy.sh"},
      {"bash -x -o pipefail s.sh arg", "s.sh"},
      {"exec sh -- s.sh", "s.sh"},
      {"./run --fast", "./run", false},
      {"sudo /opt/tool", "/opt/tool", false},
      {"ls -l", std::nullopt},
      {"sh -c 'ls'", std::nullopt},
      {"sh -s -- --yes", std::nullopt},  // commands from input, the words are its arguments
  };
  for (const auto& r : rows) {
    auto read = read_program_runs(r.line);
    ASSERT_FALSE(read.runs.empty()) << r.line;
    // Refers into read, which therefore has to stay a named local for as long as script is used.
    const auto& script = read.runs.back().script;
    EXPECT_EQ(script ? std::optional<std::string>(script->path.text) : std::nullopt, r.script) << r.line;
    if (script) {
      EXPECT_EQ(script->by_shell, r.by_shell) << r.line;
    }
  }
  // With -s the commands come from input, so what runs cannot be told, just as for a bare sh after
  // a pipe.
  EXPECT_FALSE(read_program_runs("sh -s -- --yes").runs.back().known);
}

// The folder each run starts in, as the line's cd, pushd and popd leave it ("" the line's own,
// nothing when only running the line tells); the last run of each line is looked at.
TEST(ProgramRuns, RunsStartInTheFolderTheLineLeadsTo) {
  struct row {
    const char* line;
    std::optional<std::string> folder;
  };
  // A plain cd is taken to succeed, but one that depends on an earlier result leaves the folder
  // open: after "true && cd a; ls" it is unknown, while "true && cd a && ls" gives a, because ls
  // runs only if cd did. Changes inside a subshell, a pipeline stage, a substitution or sh -c do
  // not reach what follows. Paths are joined and tidied as text, so a/../b becomes b.
  const row rows[] = {
      {"cd scripts && ./clean.sh", "scripts"},
      {"cd scripts; ./clean.sh", "scripts"},
      {"cd /srv/app && cd sub && ls", "/srv/app/sub"},
      {"cd a/../b && ls", "b"},
      {"cd && ls", "~"},
      {"cd ~/work && ls", "~/work"},
      {"pushd a && pushd /b && popd && ls", "a"},
      {"pushd a && popd && ls", ""},
      {"builtin cd a && ls", "a"},
      {"(cd a && ls)", "a"},
      {"(cd a); ls", ""},
      {"cd a | true; ls", ""},
      {"echo $(cd a); ls", ""},
      {"sh -c 'cd a'; ls", ""},
      {"cd a && sh -c 'ls'", "a"},
      {"cd a && sh -c 'cd b && ls'", "a/b"},
      {"cd a\nls", "a"},
      {"true && cd a && ls", "a"},
      {"true && cd a; ls", std::nullopt},   // a failed "true" would have left it here
      {"true && (cd a; ls)", "a"},
      {"false || cd a; ls", std::nullopt},
      {"if x; then cd a; fi; ls", std::nullopt},
      {"f() { cd a; }; f; ls", std::nullopt},
      {"cd \"$DIR\" && ls", std::nullopt},
      {"cd - && ls", std::nullopt},
      {"cd `pwd` && ls", std::nullopt},
      {"pushd && ls", std::nullopt},
      {"popd +1 && ls", std::nullopt},
      {"eval cd a; ls", std::nullopt},
      {"env -C a ls", std::nullopt},
      {"sudo -D /tmp ls", std::nullopt},
      {"find . -execdir ls \\;", std::nullopt},
      {"find . -exec ls \\;", ""},
  };
  for (const auto& r : rows) {
    auto read = read_program_runs(r.line);
    ASSERT_FALSE(read.runs.empty()) << r.line;
    EXPECT_EQ(read.runs.back().folder, r.folder) << r.line;
  }
  // A redirection is made in the folder its command starts in.
  auto read = read_program_runs("cd a > x; cd b && date > y");
  ASSERT_EQ(read.truncated.size(), 2u);
  // "cd a > x" opens x before the folder changes, hence ""; y is opened after both cd commands,
  // hence a/b.
  EXPECT_EQ(read.truncated[0], (truncation{{"x"}, ""}));
  EXPECT_EQ(read.truncated[1], (truncation{{"y"}, "a/b"}));
}

// What a run reads as input, when the line gives it there: a here-document's body, a here-string.
TEST(ProgramRuns, RunsKeepTheInputTheLineGivesThem) {
  EXPECT_EQ(read_program_runs("python3 - <<'EOF'\nprint(1)\nEOF\n").runs.back().input, "print(1)\n");
  // The input passes through sudo to the program it runs; front is used because ls follows as a
  // run of its own.
  EXPECT_EQ(read_program_runs("sudo python3 <<EOF\nx = 1\nEOF\nls").runs.front().input, "x = 1\n");
  EXPECT_EQ(read_program_runs("cat <<< 'a b'").runs.back().input, "a b");
  // Both bodies are consumed in order, but the last redirection of standard input wins.
  EXPECT_EQ(read_program_runs("cat <<A <<B\none\nA\ntwo\nB\n").runs.back().input, "two\n");
  // A file named as an argument is not input shown on the line, so the optional stays empty rather
  // than holding an empty string.
  EXPECT_EQ(read_program_runs("cat notes.txt").runs.back().input, std::nullopt);
}

// A pipeline's stage reads what the one before writes: shown on the line only when that is cat
// with a here-document or echo with plain words; a group or a subshell before the pipe shows
// nothing, whatever its last command holds.
TEST(ProgramRuns, RunsFedThroughAPipeKeepWhatTheLineShows) {
  struct row {
    const char* line;
    std::optional<std::string> input;
    bool piped;
  };
  // The echo row expects the newline that echo adds. With "$CODE" the text is unknown but piped is
  // still true, which tells input that can't be seen apart from no pipe at all. In the group, echo
  // x also writes to the pipe, so the here-document alone would be the wrong answer.
  const row rows[] = {
      {"cat <<'EOF' | python3 -\nprint(1)\nEOF\n", "print(1)\n", true},
      {"echo 'print(2)' | sudo python3", "print(2)\n", true},
      {"echo \"$CODE\" | python3", std::nullopt, true},
      {"{ echo x; cat <<'EOF'; } | python3\nprint(3)\nEOF\n", std::nullopt, true},
      {"(cat <<'EOF') | python3\nprint(3)\nEOF\n", std::nullopt, true},
      {"curl -s https://example.com/x | python3 -", std::nullopt, true},
      {"cat code.py | python3", std::nullopt, true},
      {"python3 - <<'EOF'\nprint(4)\nEOF\n", "print(4)\n", false},
  };
  for (const auto& r : rows) {
    // Takes the runs out of the temporary reading, so they remain usable after this statement.
    auto runs = read_program_runs(r.line).runs;
    ASSERT_FALSE(runs.empty()) << r.line;
    // Makes sure the last run is the stage being fed, also where sudo stands before it.
    EXPECT_EQ(runs.back().program, "python3") << r.line;
    EXPECT_EQ(runs.back().input, r.input) << r.line;
    EXPECT_EQ(runs.back().piped, r.piped) << r.line;
  }
}

}  // namespace
}  // namespace corvane::program_runs
