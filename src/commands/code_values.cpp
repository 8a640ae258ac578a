/*
 * Works out, without running a script, what its path and command expressions hold, as a value made
 * of known text and holes for the parts no literal tells. The scanning half finds literals,
 * brackets, arguments and statement ends; the evaluating half, led by value_of, splits an
 * expression at its joining operator and reads each operand as a literal, a formatted literal, a
 * wrapper call or a name assigned once. Names lead back into value_of through resolve_name, so a
 * depth limit and the lookup budget in lookups_left_ bound the work. Nested text is read by a
 * temporary code_reader of the same language. The last three functions turn a finished value into
 * shell text.
 */
#include "commands/code_values.hpp"

#include <algorithm>
#include <array>

namespace corvane::interpreter_code::values {
namespace {

// How far a call's arguments are read: a quick job's calls are short, and the bound keeps a long
// script with many calls linear.
constexpr std::size_t kMostArguments = 2000;

// ASCII letters, digits and "_" only. A sigil such as "$" is not part of this set, so callers that
// accept one handle it separately.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A ";" is dropped only at the end, so an expression cut out together with its terminator still
// compares equal to the bare one.
std::string_view trim(std::string_view t) {
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && (is_blank(t.back()) || t.back() == ';')) t.remove_suffix(1);
  return t;
}

// In these languages names carry a "$" and strings are joined with ".", so this one test picks
// both the name syntax and the operator value_of splits at.
bool sigils(language lang) { return lang == language::perl || lang == language::php; }
bool backquotes_run(language lang) { return lang == language::perl || lang == language::ruby || lang == language::php; }

// Calls that only wrap a path or a command: their value is their argument's.
constexpr auto kPathWrappers = std::to_array<std::string_view>(
    {"Path", "pathlib.Path", "PurePath", "PosixPath", "Pathname.new", "String", "str", "shlex.split"});
// Calls that join the parts of a path.
constexpr auto kPathJoins = std::to_array<std::string_view>({"os.path.join", "path.join", "File.join"});

// The words in front of a name that bind it to something no literal tells (a loop, "with … as").
constexpr auto kBinders = std::to_array<std::string_view>({"for", "foreach", "as", "in", "def", "function", "lambda"});

// Text next to text is merged into one piece, so 'a' + 'b' gives the single piece "ab". Empty text
// adds nothing.
void add_text(value& v, std::string_view text) {
  if (text.empty()) return;
  if (!v.empty() && !v.back().hole) v.back().text += text;
  else v.push_back({std::string(text), false});
}
// Neighbouring holes collapse into one: a hole stands for unknown text of unknown length, so
// "%s%s" says no more than "%s".
void add_hole(value& v) {
  if (v.empty() || !v.back().hole) v.push_back({{}, true});
}

// A character without a special meaning stands for itself, which is also how an escaped quote or
// backslash loses its backslash.
char escaped(char c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '0': return '\0';
    default: return c;
  }
}

}  // namespace

// An empty value counts as literal, since it has no hole.
bool is_literal(const value& v) {
  return std::none_of(v.begin(), v.end(), [](const piece& p) { return p.hole; });
}

// Returns `at` itself when no literal opens there, so callers detect one by comparing the result
// with `at`. Otherwise the result is the offset just past the closing quote, or the end of the
// code when the literal is unclosed; it is then greater than `at`.
std::size_t code_reader::skip_literal(std::size_t at) const {
  if (at >= code_.size()) return at;
  char q = code_[at];
  bool quote = q == '\'' || q == '"' ||
               (q == '`' && (lang_ == language::node || lang_ == language::go || backquotes_run(lang_)));
  if (!quote) return at;
  // Has to come before the single-quote scan, which would take the first two quotes of a
  // triple-quoted string for an empty literal.
  if (lang_ == language::python && code_.substr(at, 3) == std::string(3, q)) {
    std::size_t close = code_.find(std::string(3, q), at + 3);
    return close == std::string_view::npos ? code_.size() : close + 3;
  }
  for (std::size_t i = at + 1; i < code_.size(); ++i) {
    // Steps over the escaped character, so an escaped quote does not close the literal.
    if (code_[i] == '\\') ++i;
    else if (code_[i] == q) return i + 1;
  }
  return code_.size();
}

// The offset of the bracket closing the one at `open` within `text` (text.size() when none).
std::size_t code_reader::matching(std::string_view text, std::size_t open) const {
  // One depth counter serves all three kinds of bracket. The scan covers at most kMostArguments
  // characters, and a closing bracket further away is reported as none.
  int depth = 0;
  code_reader inner(lang_, text);
  for (std::size_t i = open; i < text.size() && i - open < kMostArguments; ++i) {
    char c = text[i];
    std::size_t past = inner.skip_literal(i);
    if (past != i) {
      // The loop's own ++i then lands on the first character after the literal, so brackets inside
      // strings are not counted.
      i = past - 1;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && --depth == 0) return i;
  }
  return text.size();
}

// Splits only outside literals and brackets: "a, f(b, c)" at "," gives "a" and " f(b, c)". The
// parts are untrimmed views into `text`, and there is at least one, even for empty text.
std::vector<std::string_view> code_reader::split_top(std::string_view text, char separator) const {
  std::vector<std::string_view> out;
  code_reader inner(lang_, text);
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t past = inner.skip_literal(i);
    if (past != i) {
      i = past - 1;
      continue;
    }
    char c = text[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    // "=>" and "->" are no separators; a "." between digits is a number's.
    bool arrow = separator != ',' && i > 0 && (text[i - 1] == '-' || text[i - 1] == '=');
    // Keeps 1.5 whole where "." joins strings.
    bool number = separator == '.' && i > 0 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                  std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (depth == 0 && c == separator && !arrow && !number) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

// Where the statement from `from` ends: a ";" or line feed outside brackets, a bracket closing
// one it did not open, or (with `words`) perl's and ruby's "or die", "if …" and block after it.
std::size_t code_reader::statement_end(std::size_t from, bool words) const {
  // Depth starts at zero at `from`, so a bracket closing an enclosing call takes it to -1 and ends
  // the statement, while a line feed inside the statement's own brackets does not.
  int depth = 0;
  std::size_t end = from;
  for (; end < code_.size() && end - from < kMostArguments; ++end) {
    std::size_t past = skip_literal(end);
    if (past != end) {
      end = past - 1;
      continue;
    }
    char c = code_[end];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (depth < 0 || (depth == 0 && (c == ';' || c == '\n'))) break;
    // The words are looked for only after a space, and the offset of that space is returned: for
    // "unlink $f or die" read from "$f", the result covers just "$f".
    if (words && depth == 0 && c == ' ') {
      std::string_view rest = code_.substr(end + 1);
      for (std::string_view word : {"or ", "and ", "if ", "unless ", "|| ", "&& ", "do", "{"})
        if (rest.starts_with(word)) return end;
    }
  }
  return std::min(end, code_.size());
}

// Returns nullopt when no argument list follows, and an engaged result with empty args for a call
// without arguments. Perl and ruby may leave out the brackets, but then a blank must precede the
// first argument and it may not start with an operator character, or "x = 1" would read as a call
// of x.
std::optional<call_args> code_reader::arguments_at(std::size_t from) const {
  std::size_t i = from;
  while (i < code_.size() && (code_[i] == ' ' || code_[i] == '\t')) ++i;
  std::string_view text;
  if (i < code_.size() && code_[i] == '(') {
    // An unclosed call reads no further than a closed one could.
    std::size_t close = std::min(matching(code_, i), std::min(code_.size(), i + 1 + kMostArguments));
    text = code_.substr(i + 1, close - i - 1);
  } else if ((lang_ == language::perl || lang_ == language::ruby) && i > from && i < code_.size() &&
             std::string_view("=,;)}.+-*/%<>|&!?:").find(code_[i]) == std::string_view::npos) {
    // Up to the end of the statement, or the "or die" / "if …" that follows it.
    text = code_.substr(i, statement_end(i, true) - i);
  } else {
    return std::nullopt;
  }
  call_args out{{}, text};
  // split_top gives one empty part for empty text, so without this test "f()" would seem to have
  // one argument.
  if (trim(text).empty()) return out;
  for (auto arg : split_top(text, ',')) out.args.push_back(trim(arg));
  return out;
}

// A string literal making up the whole of `text`, its escapes read and its interpolations made
// holes; nothing when text is no single literal.
std::optional<value> code_reader::literal(std::string_view text) const {
  // Python allows up to two prefix letters before the quote; "r" turns escapes off and "f" turns
  // placeholders on.
  std::size_t at = 0;
  bool raw = false, formatted = false;
  if (lang_ == language::python) {
    while (at < text.size() && at < 2 && std::string_view("rRbBuUfF").find(text[at]) != std::string_view::npos) {
      raw = raw || text[at] == 'r' || text[at] == 'R';
      formatted = formatted || text[at] == 'f' || text[at] == 'F';
      ++at;
    }
  }
  if (at >= text.size()) return std::nullopt;
  code_reader inner(lang_, text);
  // The literal must end exactly where text ends. "a" + "b" is refused here because its first
  // literal stops after three characters.
  if (inner.skip_literal(at) != text.size() || text.size() - at < 2) return std::nullopt;
  const char q = text[at];
  const std::size_t quotes = lang_ == language::python && text.substr(at, 3) == std::string(3, q) ? 3 : 1;
  // Guards the subtraction below: three quotes alone are a triple quote with no closing one, and 3
  // - 6 would wrap around.
  if (text.size() - at < 2 * quotes) return std::nullopt;
  std::string_view body = text.substr(at + quotes, text.size() - at - 2 * quotes);
  // Single quotes of perl, ruby and php know only \\ and \'; their double quotes and backquotes
  // interpolate, as do python's f-strings and javascript's templates.
  const bool plain_single = (q == '\'' && lang_ != language::python && lang_ != language::node) ||
                            (q == '`' && lang_ == language::go);
  const bool interpolates = (lang_ == language::python && formatted) || (lang_ == language::node && q == '`') ||
                            (backquotes_run(lang_) && q != '\'');
  value out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\\' && i + 1 < body.size() && !raw) {
      char n = body[++i];
      if (plain_single) {
        // An escape that single quotes do not know keeps its backslash, so '\n' stays two
        // characters here.
        if (n != '\\' && n != '\'') add_text(out, "\\");
        add_text(out, std::string(1, n));
      } else {
        add_text(out, std::string(1, escaped(n)));
      }
      // An escaped character never reaches the interpolation test, so "\$x" in perl or php is the
      // text "$x" and not a hole.
      continue;
    }
    if (interpolates) {
      // Becomes the offset of the interpolation's last character; npos means the character is
      // ordinary text.
      std::size_t close = std::string_view::npos;
      if (lang_ == language::python && c == '{') {
        // A doubled brace in an f-string is one literal brace, so it must be tested before a
        // placeholder is assumed.
        if (i + 1 < body.size() && body[i + 1] == '{') {
          add_text(out, "{");
          ++i;
          continue;
        }
        close = matching(body, i);
      } else if (lang_ == language::python && c == '}' && i + 1 < body.size() && body[i + 1] == '}') {
        add_text(out, "}");
        ++i;
        continue;
      } else if (lang_ == language::node && c == '$' && i + 1 < body.size() && body[i + 1] == '{') {
        close = matching(body, i + 1);
      } else if (lang_ == language::ruby && c == '#' && i + 1 < body.size() && body[i + 1] == '{') {
        close = matching(body, i + 1);
      } else if (sigils(lang_) && (c == '$' || (c == '@' && lang_ == language::perl)) && i + 1 < body.size() &&
                 (is_name_char(body[i + 1]) || body[i + 1] == '{')) {
        // For a bare name, close starts on its first character and moves to its last. Colons are
        // taken along, so "$A::b" is one hole.
        close = body[i + 1] == '{' ? matching(body, i + 1) : i + 1;
        if (body[i + 1] != '{')
          while (close + 1 < body.size() && (is_name_char(body[close + 1]) || body[close + 1] == ':')) ++close;
      } else if (lang_ == language::php && c == '{' && i + 1 < body.size() && body[i + 1] == '$') {
        close = matching(body, i);
      }
      if (close != std::string_view::npos) {
        add_hole(out);
        // An unclosed placeholder gives body.size(), which ends the loop: the rest of the literal
        // is covered by the hole.
        i = std::min(close, body.size());
        continue;
      }
    }
    add_text(out, std::string(1, c));
  }
  // An empty literal gets one empty text piece. value_of looks for a piece that is no hole to tell
  // that something is known, and would otherwise treat "" as unknown.
  if (out.empty()) out.push_back({});
  return out;
}

// A literal formatted or split right away: "rm -rf %s" % d and "rm {}".format(d) (python,
// ruby) with their placeholders as holes; "a b".split() as the literal itself.
std::optional<value> code_reader::formatted(std::string_view operand) const {
  if (lang_ != language::python && lang_ != language::ruby) return std::nullopt;
  std::size_t at = 0;
  while (at < operand.size() && at < 2 && std::string_view("rRbBuU").find(operand[at]) != std::string_view::npos) ++at;
  // No progress means the operand does not start with a literal, and there is nothing to format.
  std::size_t past = code_reader(lang_, operand).skip_literal(at);
  if (past == at) return std::nullopt;
  std::string_view rest = trim(operand.substr(past));
  bool split = rest == ".split()";
  if (!split && !rest.starts_with('%') && !rest.starts_with(".format(")) return std::nullopt;
  // Escapes and interpolations are read first, so the loop below sees final text and passes on
  // holes that are already there.
  auto v = literal(operand.substr(0, past));
  if (!v || split) return v;
  value out;
  for (const auto& p : *v) {
    if (p.hole) {
      add_hole(out);
      continue;
    }
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      char c = p.text[i];
      if (c == '%' && i + 1 < p.text.size() && p.text[i + 1] != '%') {
        // Flags and widths up to the conversion letter belong to the placeholder: "%05d" becomes
        // one hole. With no such letter, the hole takes the rest of the piece.
        std::size_t end = p.text.find_first_of("sdrfixXeEgGc", i + 1);
        if (end == std::string::npos) end = p.text.size() - 1;
        add_hole(out);
        i = end;
      } else if (c == '{' && i + 1 < p.text.size() && p.text[i + 1] != '{') {
        std::size_t end = p.text.find('}', i);
        add_hole(out);
        i = end == std::string::npos ? p.text.size() : end;
      } else {
        add_text(out, std::string(1, c));
        // "%%", "{{" and "}}" each stand for one character, so "100%%" becomes "100%".
        if ((c == '%' || c == '{' || c == '}') && i + 1 < p.text.size() && p.text[i + 1] == c) ++i;
      }
    }
  }
  return out;
}

// os.path.join('out', name): its parts with "/" between them.
std::optional<value> code_reader::joined(std::string_view args, int depth) {
  // A part that cannot be read becomes a hole but keeps its separator: ('out', name) gives "out/"
  // and a hole.
  value out;
  bool first = true;
  for (auto part : split_top(args, ',')) {
    if (!first) add_text(out, "/");
    first = false;
    auto v = value_of(part, depth + 1);
    if (!v) {
      add_hole(out);
      continue;
    }
    for (auto& p : *v) p.hole ? add_hole(out) : add_text(out, p.text);
  }
  return out;
}

std::optional<value> code_reader::value_of(std::string_view expr, int depth) {
  expr = trim(expr);
  // Each name, wrapper or join followed adds one to depth, which also ends circular assignments.
  // With a = b and b = 'x', reading a reaches the literal at depth 2; one more name in between
  // would give nothing.
  if (expr.empty() || depth > 2) return std::nullopt;
  const char join = sigils(lang_) ? '.' : '+';
  value out;
  bool any_literal = false;
  // Operands are read independently and appended in order: 'out/' + name gives "out/" and a hole
  // when name is unknown.
  for (auto operand : split_top(expr, join)) {
    operand = trim(operand);
    std::optional<value> part = literal(operand);
    if (!part) part = formatted(operand);
    if (!part && operand.ends_with(')')) {
      std::size_t open = operand.find('(');
      std::string_view callee = trim(operand.substr(0, open));
      // The first bracket must close at the operand's last character, so "f(a)(b)" is not taken
      // for a single call of f.
      bool whole = open != std::string_view::npos && matching(operand, open) == operand.size() - 1;
      std::string_view inside = whole ? operand.substr(open + 1, operand.size() - open - 2) : std::string_view();
      if (whole && std::find(kPathWrappers.begin(), kPathWrappers.end(), callee) != kPathWrappers.end())
        part = value_of(inside, depth + 1);
      if (whole && std::find(kPathJoins.begin(), kPathJoins.end(), callee) != kPathJoins.end()) part = joined(inside, depth);
    }
    // The name keeps its "$" when passed on, so the search for its assignment looks for the sigil
    // too.
    bool name = !operand.empty() && std::all_of(operand.begin() + (sigils(lang_) && operand[0] == '$' ? 1 : 0),
                                                 operand.end(), is_name_char);
    if (!part && name) part = resolve_name(operand, depth);
    if (part) {
      any_literal = any_literal || std::any_of(part->begin(), part->end(), [](const piece& p) { return !p.hole; });
      for (auto& p : *part) p.hole ? add_hole(out) : add_text(out, p.text);
    } else {
      add_hole(out);
    }
  }
  // A value of nothing but holes says nothing about the expression, so callers get nullopt
  // instead.
  if (!any_literal) return std::nullopt;
  return out;
}

// A name given one literal once, and bound no other way (no loop, no second assignment, no
// "with … as", no parameter of that name), stands for that literal.
std::optional<value> code_reader::resolve_name(std::string_view name, int depth) {
  auto assigned = assignment_of(name);
  if (!assigned) return std::nullopt;
  return value_of(*assigned, depth + 1);
}

// Goes through every occurrence of the name in the code, before and after its use, and counts
// those that bind it. The result is the unevaluated right-hand side, a view into the code.
std::optional<std::string_view> code_reader::assignment_of(std::string_view name) {
  // Each lookup scans the whole code, so the reader has a budget for them. Once it is spent,
  // further names count as unknown.
  if (--lookups_left_ < 0) return std::nullopt;
  std::optional<std::string_view> assigned;
  int bindings = 0;
  for (std::size_t at = code_.find(name); at != std::string_view::npos; at = code_.find(name, at + 1)) {
    std::size_t end = at + name.size();
    // Skips the tail of a longer name, an attribute such as self.out when looking for out, and a
    // sigil form when the name was given without one.
    if (at > 0 && (is_name_char(code_[at - 1]) || code_[at - 1] == '$' || code_[at - 1] == '.')) continue;
    if (end < code_.size() && is_name_char(code_[end])) continue;
    std::size_t next = end;
    while (next < code_.size() && (code_[next] == ' ' || code_[next] == '\t')) ++next;
    std::size_t prev = at;
    while (prev > 0 && (code_[prev - 1] == ' ' || code_[prev - 1] == '\t')) --prev;
    std::size_t word_start = prev;
    while (word_start > 0 && is_name_char(code_[word_start - 1])) --word_start;
    std::string_view before = code_.substr(word_start, prev - word_start);
    char before_char = prev > 0 ? code_[prev - 1] : '\n';
    std::size_t line_start = code_.rfind('\n', at);
    std::string_view line = code_.substr(line_start == std::string_view::npos ? 0 : line_start + 1,
                                         at - (line_start == std::string_view::npos ? 0 : line_start + 1));
    bool declared_apart = std::find(kBinders.begin(), kBinders.end(), before) != kBinders.end() ||
                          line.find("def ") != std::string_view::npos || line.find("lambda") != std::string_view::npos ||
                          line.find("function") != std::string_view::npos || line.find("sub ") != std::string_view::npos;
    std::string_view rest = code_.substr(next);
    // Comparisons, perl's and ruby's match operator and hash arrows also start with "=", but bind
    // nothing.
    bool assigns = rest.starts_with('=') && !rest.starts_with("==") && !rest.starts_with("=~") && !rest.starts_with("=>");
    bool compound = rest.size() > 1 && rest[1] == '=' && std::string_view("+-.|&:*/%?<>").find(rest[0]) != std::string_view::npos;
    // The first names of "a, b = f()" are bound to parts of a result that no literal tells.
    bool unpacked = rest.starts_with(',') && rest.substr(0, rest.find('\n')).find(" = ") != std::string_view::npos;
    bool after_list = before_char == ',' || before_char == '(' || before_char == '[' || before_char == '{';
    // These forms count as a binding without giving a value, so the name ends up unknown. The last
    // one covers a keyword argument, as in f(x, out='a'), and the last name of an unpacking.
    if (declared_apart || compound || unpacked || (assigns && after_list)) {
      ++bindings;
    } else if (assigns) {
      ++bindings;
      // `next` is the offset of the "=", so the value starts one further on.
      assigned = code_.substr(next + 1, statement_end(next + 1, false) - next - 1);
    }
  }
  // Two plain assignments, or one and a later "+=", make bindings 2: which value holds at the call
  // is then unclear.
  if (bindings != 1 || !assigned) return std::nullopt;
  return assigned;
}

// Reads backwards from the dot of a method call to find the object it is called on: for
// "Path('a').unlink()" that is "Path('a')", for "p.unlink()" it is the name p.
std::optional<value> code_reader::receiver_value(std::size_t dot) {
  std::size_t k = dot;
  while (k > 0 && (code_[k - 1] == ' ' || code_[k - 1] == '\t')) --k;
  if (k == 0) return std::nullopt;
  if (code_[k - 1] == ')') {
    int depth = 0;
    std::size_t open = k - 1;
    // The decrement happens in the condition, so the body starts at the closing bracket, k - 1,
    // and can still reach offset 0 with an unsigned index.
    for (std::size_t i = k; i-- > 0 && k - i < kMostArguments;) {
      if (code_[i] == ')') ++depth;
      if (code_[i] == '(' && --depth == 0) {
        open = i;
        break;
      }
    }
    std::size_t start = open;
    while (start > 0 && (is_name_char(code_[start - 1]) || code_[start - 1] == '.')) --start;
    return value_of(code_.substr(start, k - start));
  }
  std::size_t start = k;
  while (start > 0 && is_name_char(code_[start - 1])) --start;
  if (start > 0 && sigils(lang_) && code_[start - 1] == '$') --start;
  // No name stands before the dot, as after a quote or a square bracket.
  if (start == k) return std::nullopt;
  return value_of(code_.substr(start, k - start));
}

// Gives the trimmed elements of a list written out in full, unevaluated. Empty elements are
// dropped, so a trailing comma adds none, and "[]" gives an empty list rather than nullopt.
std::optional<std::vector<std::string_view>> code_reader::list_elements(std::string_view expr) const {
  expr = trim(expr);
  if (expr.size() < 2) return std::nullopt;
  bool list = expr.front() == '[' || (expr.front() == '(' && lang_ == language::python);
  // The opening bracket must close at the very end, which refuses "[a] + [b]".
  if (!list || matching(expr, 0) != expr.size() - 1) return std::nullopt;
  std::vector<std::string_view> out;
  for (auto element : split_top(expr.substr(1, expr.size() - 2), ','))
    if (!trim(element).empty()) out.push_back(trim(element));
  return out;
}

std::vector<value> code_reader::backquoted_lines() const {
  std::vector<value> out;
  if (!backquotes_run(lang_)) return out;
  for (std::size_t i = 0; i < code_.size(); ++i) {
    char c = code_[i];
    if (c == '\'' || c == '"') {
      // Quoted strings are passed over whole, so a backquote inside one does not start a command.
      i = skip_literal(i) - 1;
      continue;
    }
    std::size_t body_start = 0, body_end = 0;
    if (c == '`') {
      std::size_t past = skip_literal(i);
      body_start = i + 1;
      // When the backquote is the code's last character, past equals body_start; taking one off
      // would put the end before the start and wrap the length below.
      body_end = past > body_start ? past - 1 : past;
      i = past - 1;
    } else if ((code_.substr(i, 2) == "qx" && lang_ == language::perl) || (code_.substr(i, 2) == "%x" && lang_ == language::ruby)) {
      // "qx" at the end of a longer name is no operator, and a delimiter must follow it.
      if ((i > 0 && is_name_char(code_[i - 1])) || i + 2 >= code_.size()) continue;
      std::size_t open = i + 2;
      char o = code_[open];
      std::string_view pairs = "({[<";
      std::size_t kind = pairs.find(o);
      if (kind == std::string_view::npos && (is_name_char(o) || o == ' ')) continue;
      // An opening bracket is closed by its partner, any other delimiter by itself.
      char close = kind == std::string_view::npos ? o : std::string_view(")}]>")[kind];
      std::size_t end = code_.find(close, open + 1);
      if (end == std::string_view::npos) end = code_.size();
      body_start = open + 1;
      body_end = end;
      i = end;
    } else {
      continue;
    }
    // Read as the language's double quotes read.
    std::string quoted = "\"" + std::string(code_.substr(body_start, body_end - body_start)) + "\"";
    code_reader inner(lang_, quoted);
    if (auto v = inner.literal(quoted)) out.push_back(std::move(*v));
  }
  return out;
}

shell_words::word path_word(const value& v) {
  shell_words::word out;
  for (const auto& p : v) {
    out.text += p.hole ? "*" : p.text;
    out.expands = out.expands || p.hole;
  }
  if (out.text.starts_with('~')) out.text = "./" + out.text;
  return out;
}

// Quotes the value so that a shell reads it as exactly one word: text goes in single quotes, a
// hole becomes a double-quoted variable, and adjoining quoted parts run together. A single quote
// closes the quoting, is escaped and reopens it: it's becomes 'it'\''s'.
std::string shell_word(const value& v) {
  std::string out;
  for (const auto& p : v) {
    if (p.hole) {
      out += "\"$v\"";
      continue;
    }
    out += '\'';
    for (char c : p.text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  // An empty value must still be a word of its own, or the arguments after it would move up by
  // one.
  return out.empty() ? "''" : out;
}

// Here the text is itself shell syntax and is copied unchanged; only holes are adapted to the
// quotes around them. In single quotes a variable would not expand, so they are closed around it
// and reopened: rm 'HOLE' becomes rm ''"$v"''.
std::string shell_line(const value& v) {
  std::string out;
  // Kept across pieces, because a quote opened in one piece may close in a later one, after a
  // hole.
  bool single = false, dbl = false;
  for (const auto& p : v) {
    if (p.hole) {
      out += single ? "'\"$v\"'" : dbl ? "$v" : "\"$v\"";
      continue;
    }
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      char c = p.text[i];
      out += c;
      // Outside single quotes a backslash takes the next character with it, so an escaped quote
      // does not change the state. Inside them it is an ordinary character.
      if (c == '\\' && !single && i + 1 < p.text.size()) {
        out += p.text[++i];
      } else if (c == '\'' && !dbl) {
        single = !single;
      } else if (c == '"' && !single) {
        dbl = !dbl;
      }
    }
  }
  return out;
}

}  // namespace corvane::interpreter_code::values
