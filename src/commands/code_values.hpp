#pragma once
// Reading the values a piece of interpreter code hands to a call, as far as its literals tell:
// string literals (with the holes of f-strings, templates and interpolation), their joining,
// Path("…") and a name given one literal once. For the command tool's rules on what code does to
// files (code_calls.cpp). Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/interpreter_code.hpp"
#include "commands/shell_words.hpp"

namespace corvane::interpreter_code::values {

// A value: literal text, and holes where only running the code tells.
struct piece {
  std::string text;
  bool hole = false;
};
using value = std::vector<piece>;

// The arguments of a call, split at their top-level commas, and all of them as written.
struct call_args {
  std::vector<std::string_view> args;
  std::string_view text;
};

class code_reader {
 public:
  code_reader(language lang, std::string_view code) : lang_(lang), code_(code) {}

  // The arguments of a call whose name ends at `from`: to the matching parenthesis, or, where
  // the language calls without them (perl, ruby), to the end of the statement. Nothing when no
  // call follows the name.
  std::optional<call_args> arguments_at(std::size_t from) const;

  // What an expression comes to; nothing when no part of it is literal.
  std::optional<value> value_of(std::string_view expr, int depth = 0);

  // The receiver of a method whose "." is at `dot` ("Path('a').rename", "p.unlink").
  std::optional<value> receiver_value(std::size_t dot);

  // What a name is given, when it is given exactly once by a plain assignment and bound no other
  // way: the expression as written.
  std::optional<std::string_view> assignment_of(std::string_view name);

  // The elements of a list or tuple literal ("['rm', '-f', x]"); nothing when expr is none.
  std::optional<std::vector<std::string_view>> list_elements(std::string_view expr) const;

  // The backquoted shell lines of perl, ruby and php code (`…`, qx{…}, %x(…)).
  std::vector<value> backquoted_lines() const;

  std::string_view code() const { return code_; }

  // The offset past a string literal whose opening quote is at `at`, or `at` when none opens there.
  std::size_t skip_literal(std::size_t at) const;

 private:
  language lang_;
  std::string_view code_;
  // Looking a name up reads the whole code: a bounded number of look-ups keeps a long script
  // with many calls linear.
  int lookups_left_ = 64;

  std::optional<value> literal(std::string_view text) const;
  std::optional<value> formatted(std::string_view operand) const;
  std::optional<value> joined(std::string_view args, int depth);
  std::optional<value> resolve_name(std::string_view name, int depth);
  std::vector<std::string_view> split_top(std::string_view text, char separator) const;
  std::size_t matching(std::string_view text, std::size_t open) const;
  std::size_t statement_end(std::size_t from, bool words) const;
};

bool is_literal(const value& v);

// A value as a file name: holes make it known only when the code runs. Code takes "~" as a
// name like any other, never as the home folder.
shell_words::word path_word(const value& v);

// A value as one word of a shell line, quoted; and as a shell line itself, each hole an
// expansion wherever its quotes leave it.
std::string shell_word(const value& v);
std::string shell_line(const value& v);

}  // namespace corvane::interpreter_code::values
