/*
 * Checks how a shell command line is split into commands, and each command into words with their
 * quotes removed. Three tables feed one parameterised test, which compares the word texts and the
 * complete flag; the tests after it look at the marks on each word, at the functions that enclose
 * a command and at the nesting limit. Commands are expected in the order in which they end, so a
 * substitution inside a word comes before the command that holds it, as in "echo $(rm x) y", which
 * gives rm first.
 */
#include "commands/shell_words.hpp"

#include <gtest/gtest.h>

namespace corvane::shell_words {
namespace {

using texts = std::vector<std::vector<std::string>>;

// Keeps the texts and drops the marks and function names, so that a row can be written as plain
// strings. A command without words would still add an empty list, so a stray one makes the
// comparison fail.
texts word_texts(const reading& read) {
  texts out;
  for (const auto& command : read.commands) {
    auto& words = out.emplace_back();
    for (const auto& w : command.words) words.push_back(w.text);
  }
  return out;
}

// Zero times gives an empty string.
std::string repeated(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// The complete flag defaults to true, so just the rows with something left unclosed have to spell
// out false.
struct split_row {
  const char* name;
  std::string line;
  texts commands;
  bool complete = true;
};

class SplitsCommands : public ::testing::TestWithParam<split_row> {};

// No row comes near the nesting limit, so too_deep must stay false even where the line is
// unclosed.
TEST_P(SplitsCommands, IntoUnquotedWords) {
  const auto& row = GetParam();
  auto read = read_command_line(row.line);
  EXPECT_EQ(word_texts(read), row.commands);
  EXPECT_EQ(read.complete, row.complete);
  EXPECT_FALSE(read.too_deep);
}

// Small differences decide these rows. A digit touching a redirection belongs to it, so "2>&1"
// vanishes, while in "cmd 2 >err" the 2 stays a word. In "x>|y" the x stays, since it is no digit.
// Quotes count as well as text: 'A'=1 is a word where A=1 is an assignment, and <<'EOF' keeps $(rm
// x) as data where <<EOF yields it as a command, after cat because the body follows that line.
INSTANTIATE_TEST_SUITE_P(
    Valid, SplitsCommands,
    ::testing::Values(
        split_row{"plain", "ls -la /tmp", {{"ls", "-la", "/tmp"}}},
        split_row{"control_operators", "a; b & c && d || e | f", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}}},
        split_row{"operators_without_blanks", "a;b&&c|d", {{"a"}, {"b"}, {"c"}, {"d"}}},
        split_row{"line_feeds", "a\nb\n\nc", {{"a"}, {"b"}, {"c"}}},
        split_row{"subshell_and_brace_group", "(a; b) && { c; }", {{"a"}, {"b"}, {"c"}}},
        split_row{"quotes_and_escapes_removed", "'r'\"m\" \\x r\\m", {{"rm", "x", "rm"}}},
        split_row{"single_quotes_keep_everything", "echo 'a \"b\" \\c $d'", {{"echo", "a \"b\" \\c $d"}}},
        split_row{"double_quote_escapes", "echo \"a\\\"b\\\\c\\d\"", {{"echo", "a\"b\\c\\d"}}},
        split_row{"ansi_c_quotes", "$'\\x72m' $'a\\tb' $'\\162\\155'", {{"rm", "a\tb", "rm"}}},
        split_row{"line_continuation_inside_a_word", "ec\\\nho a", {{"echo", "a"}}},
        split_row{"leading_assignments_left_out", "A=1 B='x y' cmd C=2", {{"cmd", "C=2"}}},
        split_row{"assignment_alone_is_no_command", "A=1", {}},
        split_row{"quoted_name_is_no_assignment", "'A'=1", {{"A=1"}}},
        split_row{"redirections_left_out", "cmd >out 2>&1 <in arg >>log 3<>f x>|y", {{"cmd", "arg", "x"}}},
        split_row{"redirection_before_the_program", ">log 2>/dev/null rm x", {{"rm", "x"}}},
        split_row{"digit_apart_from_redirection_is_a_word", "cmd 2 >err", {{"cmd", "2"}}},
        split_row{"command_substitution", "echo $(rm x) y", {{"rm", "x"}, {"echo", "$(rm x)", "y"}}},
        split_row{"nested_substitution", "a $(b $(c))", {{"c"}, {"b", "$(c)"}, {"a", "$(b $(c))"}}},
        split_row{"backquotes", "a `b \\`c\\``", {{"c"}, {"b", "`c`"}, {"a", "`b \\`c\\``"}}},
        split_row{"substitution_in_double_quotes", "echo \"x $(rm y)\"", {{"rm", "y"}, {"echo", "x $(rm y)"}}},
        split_row{"substitution_in_assignment", "A=$(rm x) ls", {{"rm", "x"}, {"ls"}}},
        split_row{"substitution_in_redirection_target", "ls > $(rm x)", {{"rm", "x"}, {"ls"}}},
        split_row{"substitution_in_parameter_default", "echo ${A:-$(rm x)}", {{"rm", "x"}, {"echo", "${A:-$(rm x)}"}}},
        split_row{"reserved_words_skipped",
                  "if a; then b; elif c; else d; fi; while e; do f; done; ! g",
                  {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}}},
        split_row{"loop_header_is_no_command", "for rm in a b; do echo $rm; done", {{"echo", "$rm"}}},
        split_row{"reserved_word_as_argument", "echo if }", {{"echo", "if", "}"}}},
        split_row{"comment", "a # b; c\nd", {{"a"}, {"d"}}},
        split_row{"hash_inside_a_word", "echo a#b", {{"echo", "a#b"}}},
        split_row{"here_document_body_is_data", "cat <<EOF\nrm x\nEOF\nls", {{"cat"}, {"ls"}}},
        split_row{"here_document_with_tabs", "cat <<-END\n\trm x\n\tEND\nls", {{"cat"}, {"ls"}}},
        split_row{"here_document_substitution_runs", "cat <<EOF\n$(rm x)\nEOF", {{"cat"}, {"rm", "x"}}},
        split_row{"quoted_here_document_is_not_expanded", "cat <<'EOF'\n$(rm x)\nEOF", {{"cat"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Odd input that still counts as complete, even a here-document whose end never comes. Some
// readings are deliberately coarse: "$((1+2))" yields a command "1+2" ahead of echo, and "<(rm x)"
// splits diff from its last argument. A carriage return is an ordinary character, so "hi\rrm"
// remains one word.
INSTANTIATE_TEST_SUITE_P(
    Edge, SplitsCommands,
    ::testing::Values(split_row{"empty", "", {}},
                      split_row{"only_separators", ";;&&||\n", {}},
                      split_row{"stray_closing_parenthesis", "a ) b", {{"a"}, {"b"}}},
                      split_row{"brace_closing_a_parenthesis", "( } ) a; (b)", {{"a"}, {"b"}}},
                      split_row{"trailing_backslash_stands_for_itself", "echo a\\", {{"echo", "a\\"}}},
                      split_row{"carriage_return_is_no_blank", "echo hi\rrm x", {{"echo", "hi\rrm", "x"}}},
                      split_row{"arithmetic_reads_as_a_subshell", "echo $((1+2)); rm x",
                                {{"1+2"}, {"echo", "$((1+2))"}, {"rm", "x"}}},
                      split_row{"process_substitution_reads_as_a_subshell", "diff <(rm x) f",
                                {{"diff"}, {"rm", "x"}, {"f"}}},
                      split_row{"here_document_never_closed", "cat <<EOF\nrm x", {{"cat"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An unclosed construct sets complete to false but loses nothing already read. In "echo 'a; rm x"
// the quote runs to the end, so the semicolon separates nothing and "a; rm x" is one word; in
// "echo $(rm x" the inner command is still reported.
INSTANTIATE_TEST_SUITE_P(
    Invalid, SplitsCommands,
    ::testing::Values(
        split_row{"unclosed_single_quote_takes_the_rest", "echo 'a; rm x", {{"echo", "a; rm x"}}, false},
        split_row{"unclosed_double_quote", "ls; echo \"a", {{"ls"}, {"echo", "a"}}, false},
        split_row{"unclosed_substitution", "echo $(rm x", {{"rm", "x"}, {"echo", "$(rm x"}}, false},
        split_row{"unclosed_backquote", "echo `rm x", {{"rm", "x"}, {"echo", "`rm x"}}, false},
        split_row{"unclosed_parameter", "echo ${A", {{"echo", "${A"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first mark is set by an expansion, the second by a file pattern or a brace list. Single
// quotes clear both, double quotes leave $HOME marked, and a backslash makes the star in "\*x"
// plain text.
TEST(ShellWords, MarksWordsWhoseValueTheShellDecides) {
  auto read = read_command_line("x $HOME '$HOME' \"$HOME\" *.txt '*.txt' \\*x {a,b} `y` a$(z)");
  // Ends the test on a wrong count, because commands[2] is indexed below.
  ASSERT_EQ(read.commands.size(), 3u);  // y, z, then the command holding them
  std::vector<word> expected = {
      {"x", false, false},      {"$HOME", true, false}, {"$HOME", false, false}, {"$HOME", true, false},
      {"*.txt", false, true},   {"*.txt", false, false}, {"*x", false, false},   {"{a,b}", false, true},
      {"`y`", true, false},     {"a$(z)", true, false},
  };
  EXPECT_EQ(read.commands[2].words, expected);
}

// The list names the functions whose bodies enclose the command, outermost first: h in "f() { g()
// { h; }; }" gives f, g. Calling a function does not count, so in the fork bomb the two commands
// inside the body carry ":" and the final call carries an empty list.
TEST(ShellWords, NamesTheFunctionsWhoseBodiesHoldACommand) {
  struct row {
    const char* name;
    const char* line;
    std::vector<std::vector<std::string>> functions;  // one list per command, in order
  };
  const row rows[] = {
      {"brace_body", "f() { g; }; f", {{"f"}, {}}},
      {"fork_bomb", ":(){ :|:& };:", {{":"}, {":"}, {}}},
      {"subshell_body", "f() ( g ); h", {{"f"}, {}}},
      {"keyword_form", "function f { g; }", {{"f"}}},
      {"keyword_form_with_parentheses", "function f() { g; }", {{"f"}}},
      {"nested_definition", "f() { g() { h; }; }", {{"f", "g"}}},
      {"substitution_inside_a_body", "f() { echo $(h); }", {{"f"}, {"f"}}},
      {"plain_group_is_no_function", "{ g; }; (h)", {{}, {}}},
  };
  for (const auto& r : rows) {
    auto read = read_command_line(r.line);
    std::vector<std::vector<std::string>> functions;
    // One list is added per command, empty or not, so a missing or extra command fails the
    // comparison too.
    for (const auto& command : read.commands) functions.push_back(command.functions);
    EXPECT_EQ(functions, r.functions) << r.name;
  }
}

// The limit itself is still allowed, and one level more is not.
TEST(ShellWords, StopsReadingSubstitutionsNestedTooDeep) {
  auto nested = [](int depth) { return repeated("$(", depth) + "rm x" + repeated(")", depth); };
  auto within = read_command_line(nested(kMaxNesting));
  EXPECT_FALSE(within.too_deep);
  EXPECT_TRUE(within.complete);
  ASSERT_FALSE(within.commands.empty());
  // The innermost command ends first, so "rm x" is at the front although it is nested deepest.
  EXPECT_EQ(within.commands.front().words, (std::vector<word>{{"rm"}, {"x"}}));

  EXPECT_TRUE(read_command_line(nested(kMaxNesting + 1)).too_deep);
  // The second argument is the depth at which reading starts. From kMaxNesting a single backquote
  // goes one level too far, and from kMaxNesting + 1 even a plain "ls" is refused.
  EXPECT_TRUE(read_command_line(repeated("`", 1) + "a", kMaxNesting).too_deep);
  EXPECT_TRUE(read_command_line("ls", kMaxNesting + 1).too_deep);
  // Parameters, double quotes and function bodies nested by the thousand end reading instead of
  // the stack or the time.
  EXPECT_TRUE(read_command_line(repeated("\"${", 5000)).too_deep);
  EXPECT_TRUE(read_command_line(repeated("f() { g; ", 5000)).too_deep);
}

}  // namespace
}  // namespace corvane::shell_words
