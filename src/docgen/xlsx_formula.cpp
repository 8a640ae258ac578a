// Whether a cell text after its "=" can be a formula. A model writes headings such as
// "=== 결과 ===" and arrows such as "=> 다음" into cells; written as formulas they show a parse
// error (Err:510, Err:508, #NAME?) in place of the text, and the text is gone from the sheet.
// The check is of the formula grammar's shape, lenient where the grammar is rich: a formula it
// lets through may still compute an error, but nothing it refuses could compute anything.
#include <array>
#include <optional>
#include <string_view>

#include "docgen/xlsx_writer.hpp"

namespace corvane::docgen {
namespace {

enum class token_kind {
  end,
  value,       // a number, a string, TRUE or FALSE, an error literal
  reference,   // A1, $B$2, R:R column letters are `columns`, a sheet-qualified name
  columns,     // letters only that are a column (A, $XFD): a reference only beside ":"
  name,        // any other identifier: no workbook of ours defines one
  function,    // an identifier directly followed by "("
  binary,      // + - * / ^ & = <> < <= > >= :
  percent,
  spill,       // "#" after a reference
  at,          // "@" implicit intersection
  open, close, comma, semicolon, open_brace, close_brace,
  bad,
};

struct token {
  token_kind kind = token_kind::end;
  std::string_view text;
  bool spaced = false;  // white space before it: between two operands, the intersection operator
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}
// Letters of any script may stand in a sheet name or a LET name; the bytes of UTF-8 sequences count.
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '\\' || c == '?' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Column letters up to XFD, the last column of a sheet.
bool is_column(std::string_view s) {
  if (s.starts_with('$')) s.remove_prefix(1);
  if (s.empty() || s.size() > 3) return false;
  unsigned column = 0;
  for (char c : s) {
    if (!is_letter(c)) return false;
    column = column * 26 + unsigned(upper(c) - 'A' + 1);
  }
  return column <= 16384;
}

bool is_cell(std::string_view s) {
  std::size_t letters = s.starts_with('$') ? 1 : 0;
  while (letters < s.size() && is_letter(s[letters])) ++letters;
  if (!is_column(s.substr(0, letters))) return false;
  auto row = s.substr(letters);
  if (row.starts_with('$')) row.remove_prefix(1);
  if (row.empty() || row.size() > 7 || row[0] == '0') return false;
  unsigned long number = 0;
  for (char c : row) {
    if (!is_digit(c)) return false;
    number = number * 10 + unsigned(c - '0');
  }
  return number <= 1048576;
}

// A function's name as Excel stores it: ASCII letters, digits, "." and "_", not starting with a digit.
bool is_function_name(std::string_view s) {
  if (s.empty() || is_digit(s[0]) || s[0] == '.') return false;
  for (char c : s)
    if (!is_letter(c) && !is_digit(c) && c != '.' && c != '_') return false;
  return true;
}

constexpr std::array<std::string_view, 10> error_literals = {
    "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA", "#SPILL!", "#CALC!"};

class lexer {
 public:
  explicit lexer(std::string_view text) : text_(text) {}

  token next() {
    token t;
    const auto start = at_;
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
    t.spaced = spaced_ = at_ > start;
    t.kind = lex(t.text);
    previous_ = t.kind;
    return t;
  }

 private:
  token_kind lex(std::string_view& text) {
    if (at_ >= text_.size()) return token_kind::end;
    const auto start = at_;
    const char c = text_[at_];
    auto one = [&](token_kind kind, std::size_t size = 1) {
      at_ += size;
      text = text_.substr(start, size);
      return kind;
    };
    switch (c) {
      case '(': return one(token_kind::open);
      case ')': return one(token_kind::close);
      case ',': return one(token_kind::comma);
      case ';': return one(token_kind::semicolon);
      case '{': return one(token_kind::open_brace);
      case '}': return one(token_kind::close_brace);
      case '%': return one(token_kind::percent);
      case '@': return one(token_kind::at);
      case '+': case '-': case '*': case '/': case '^': case '&': case '=': case ':':
        return one(token_kind::binary);
      case '<':
        if (at_ + 1 < text_.size() && (text_[at_ + 1] == '=' || text_[at_ + 1] == '>')) return one(token_kind::binary, 2);
        return one(token_kind::binary);
      case '>':
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '=') return one(token_kind::binary, 2);
        return one(token_kind::binary);
      case '"': return quoted('"', text) ? token_kind::value : token_kind::bad;
      case '\'':
        // Only a sheet name is quoted so, and a reference follows its "!".
        if (!quoted('\'', text) || at_ >= text_.size() || text_[at_] != '!') return token_kind::bad;
        ++at_;
        return qualified(start, text);
      case '#': {
        if (previous_ == token_kind::reference && !spaced_) return one(token_kind::spill);
        for (auto literal : error_literals)
          if (iequal(text_.substr(at_, literal.size()), literal)) return one(token_kind::value, literal.size());
        return token_kind::bad;
      }
      default: break;
    }
    if (is_digit(c) || (c == '.' && at_ + 1 < text_.size() && is_digit(text_[at_ + 1]))) return number(text);
    if (!is_name_char(c) || c == '?') return token_kind::bad;
    while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
    if (at_ < text_.size() && text_[at_] == '!') {
      ++at_;
      return qualified(start, text);
    }
    text = text_.substr(start, at_ - start);
    if (at_ < text_.size() && text_[at_] == '(') return is_function_name(text) ? token_kind::function : token_kind::bad;
    if (iequal(text, "TRUE") || iequal(text, "FALSE")) return token_kind::value;
    if (is_cell(text)) return token_kind::reference;
    if (is_column(text)) return token_kind::columns;
    return token_kind::name;
  }

  // A string or quoted sheet name, its quote doubled inside; false when it never closes.
  bool quoted(char quote, std::string_view& text) {
    const auto start = at_++;
    while (at_ < text_.size()) {
      if (text_[at_++] != quote) continue;
      if (at_ < text_.size() && text_[at_] == quote) {
        ++at_;
        continue;
      }
      text = text_.substr(start, at_ - start);
      return true;
    }
    return false;
  }

  // After "Sheet!" a cell, a column or a row of that sheet must follow.
  token_kind qualified(std::size_t start, std::string_view& text) {
    const auto rest = at_;
    while (at_ < text_.size() && (is_letter(text_[at_]) || is_digit(text_[at_]) || text_[at_] == '$')) ++at_;
    text = text_.substr(start, at_ - start);
    const auto target = text_.substr(rest, at_ - rest);
    if (is_cell(target) || is_column(target)) return token_kind::reference;
    const auto row = target.starts_with('$') ? target.substr(1) : target;
    if (!row.empty() && row.find_first_not_of("0123456789") == std::string_view::npos) return token_kind::reference;
    return token_kind::bad;
  }

  token_kind number(std::string_view& text) {
    const auto start = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      auto exponent = at_ + 1;
      if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
      if (exponent >= text_.size() || !is_digit(text_[exponent])) return token_kind::bad;
      at_ = exponent;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    // "1A" is neither a number nor a name.
    if (at_ < text_.size() && is_name_char(text_[at_]) && text_[at_] != '.') return token_kind::bad;
    text = text_.substr(start, at_ - start);
    return token_kind::value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  token_kind previous_ = token_kind::end;
  bool spaced_ = false;
};

// Excel's own limit on nested functions; deeper text is not a formula anyone meant.
constexpr int max_depth = 64;

class parser {
 public:
  explicit parser(std::string_view text) : lexer_(text) { advance(); }

  bool formula() { return expression() && current_.kind == token_kind::end; }

 private:
  void advance() { current_ = lexer_.next(); }

  // What may stand on either side of the intersection operator, a blank: references, and
  // functions and brackets, which may give one.
  static bool may_be_reference(const token& t) {
    return t.kind == token_kind::reference || t.kind == token_kind::columns || t.kind == token_kind::function ||
           t.kind == token_kind::open;
  }

  bool expression() {
    if (++depth_ > max_depth) return false;
    bool after_range = false;
    if (!operand(after_range)) return false;
    for (;;) {
      if (current_.kind == token_kind::binary) {
        after_range = current_.text == ":";
        advance();
      } else if (current_.spaced && last_was_reference_ && may_be_reference(current_)) {
        after_range = false;
      } else {
        break;
      }
      if (!operand(after_range)) return false;
    }
    --depth_;
    return true;
  }

  // One operand with its prefix signs and its postfix "%"; column letters alone count only as
  // one end of a range ("A:C").
  bool operand(bool after_range) {
    while ((current_.kind == token_kind::binary && (current_.text == "+" || current_.text == "-")) ||
           current_.kind == token_kind::at)
      advance();
    const token first = current_;
    if (!primary()) return false;
    last_was_reference_ = may_be_reference(first);
    if (first.kind == token_kind::columns && binding_ == 0 && !after_range &&
        !(current_.kind == token_kind::binary && current_.text == ":"))
      return false;
    while (current_.kind == token_kind::percent || current_.kind == token_kind::spill) advance();
    return true;
  }

  bool primary() {
    const token t = current_;
    switch (t.kind) {
      case token_kind::value:
      case token_kind::reference:
      case token_kind::columns:
        advance();
        return true;
      case token_kind::name:
        // A name stands for something only where LET or LAMBDA binds it.
        advance();
        return binding_ > 0;
      case token_kind::function:
        return call();
      case token_kind::open: {
        advance();
        // A parenthesised list is a union of references: (A1,B2).
        do {
          if (!expression()) return false;
        } while (current_.kind == token_kind::comma && (advance(), true));
        if (current_.kind != token_kind::close) return false;
        advance();
        return true;
      }
      case token_kind::open_brace:
        return array();
      default:
        return false;
    }
  }

  // Arguments may be left empty, as in IF(A1,,0).
  bool call() {
    const bool binds = iequal(current_.text, "LET") || iequal(current_.text, "LAMBDA") ||
                       iequal(current_.text, "_xlfn.LET") || iequal(current_.text, "_xlfn.LAMBDA");
    advance();  // the name
    advance();  // "("
    binding_ += binds ? 1 : 0;
    bool ok = true;
    if (current_.kind == token_kind::close) {
      advance();
    } else {
      for (;;) {
        if (current_.kind != token_kind::comma && current_.kind != token_kind::close && !expression()) {
          ok = false;
          break;
        }
        if (current_.kind == token_kind::comma) {
          advance();
          continue;
        }
        if (current_.kind == token_kind::close) {
          advance();
          break;
        }
        ok = false;
        break;
      }
    }
    binding_ -= binds ? 1 : 0;
    return ok;
  }

  // {1,2;3,4}: constants only, columns apart by ",", rows by ";".
  bool array() {
    advance();
    for (;;) {
      if (current_.kind == token_kind::binary && (current_.text == "-" || current_.text == "+")) advance();
      if (current_.kind != token_kind::value) return false;
      advance();
      if (current_.kind == token_kind::comma || current_.kind == token_kind::semicolon) {
        advance();
        continue;
      }
      if (current_.kind != token_kind::close_brace) return false;
      advance();
      return true;
    }
  }

  lexer lexer_;
  token current_;
  int depth_ = 0;
  int binding_ = 0;
  bool last_was_reference_ = false;
};

}  // namespace

bool can_be_formula(std::string_view formula) {
  if (formula.empty()) return false;
  return parser(formula).formula();
}

}  // namespace corvane::docgen
