#include "commands/shell_words.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "base/utf8.hpp"

// The POSIX shell grammar as far as finding simple commands needs it: quoting, the control
// operators, grouping, reserved words at command position, redirections (here-documents too),
// leading assignments, and command substitutions, which are read as command lines of their own.

namespace corvane::shell_words {
namespace {

constexpr std::string_view kOperatorChars = ";&|()<>";
constexpr auto kReservedWords = std::to_array<std::string_view>(
    {"!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "for", "case", "esac",
     "select", "function", "coproc"});
// $'…' escapes standing for one character: the letter, then the character.
constexpr auto kAnsiEscapes = std::to_array<std::pair<char, char>>({
    {'a', '\a'}, {'b', '\b'}, {'e', '\x1b'}, {'E', '\x1b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
    {'t', '\t'}, {'v', '\v'}, {'\\', '\\'}, {'\'', '\''}, {'"', '"'}, {'?', '?'},
});
// Substitutions, ${…} and double quotes call each other; past this many open frames (or open
// groups) the line is no honest command and reading stops, as too deep, rather than growing the
// stack or the work.
constexpr int kMaxFrames = 200;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) { return is_blank(c) || c == '\n' || kOperatorChars.find(c) != std::string_view::npos; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

bool is_reserved(std::string_view source) {
  for (auto reserved : kReservedWords)
    if (source == reserved) return true;
  return false;
}

// NAME=… written without quotes in the name: the shell takes it as an assignment.
bool is_assignment(std::string_view source) {
  if (source.empty() || !is_name_start(source[0])) return false;
  std::size_t i = 1;
  while (i < source.size() && is_name_char(source[i])) ++i;
  return i < source.size() && source[i] == '=';
}

// "2" in "2>err" or "{fd}" in "{fd}>log" (bash) names a descriptor, not a word.
bool is_descriptor(std::string_view source) {
  if (source.empty()) return false;
  if (source.size() > 2 && source.front() == '{' && source.back() == '}') {
    for (char c : source.substr(1, source.size() - 2))
      if (!is_name_char(c)) return false;
    return true;
  }
  for (char c : source)
    if (c < '0' || c > '9') return false;
  return true;
}

struct here_document {
  std::string delimiter;
  bool strip_tabs;
  bool expands;  // the delimiter was written without quotes: substitutions in the body run
  // The command reading it: the one being read when the redirection was (until it is finished),
  // then its place in the reading.
  const simple_command* owner;
  std::optional<std::size_t> command = std::nullopt;
};

struct read_word_result {
  word value;
  std::string_view source;
};

class reader {
 public:
  reader(std::string_view text, int nesting, std::vector<std::string> functions, reading& out)
      : s_(text), nesting_(nesting), outer_functions_(std::move(functions)), out_(out) {}

  void read_all() { read_list(false); }

  // A here-document body: only its substitutions count.
  void read_body() {
    word scratch;
    read_double_quoted(scratch, true);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  int nesting_;
  int frames_ = 0;
  std::vector<std::string> outer_functions_;
  reading& out_;
  // One entry per open ( or {: the name of the function whose body it is, else empty.
  std::vector<std::string> groups_;
  // A function just named whose body is the next group to open.
  std::string next_body_;
  std::vector<here_document> here_documents_;
  // The subshells the commands being read run in, and how many if, loop and case bodies are open.
  std::vector<int> subshells_;
  int bodies_ = 0;

  // A reader of a line run in a subshell of this one (a substitution, a here-document's body).
  reader nested(std::string_view text) {
    reader inner(text, nesting_, current_functions(), out_);
    inner.subshells_ = subshells_;
    inner.subshells_.push_back(out_.subshells++);
    inner.bodies_ = bodies_;
    return inner;
  }

  bool at_end() const { return i_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

  void stop_too_deep() {
    out_.too_deep = true;
    i_ = s_.size();
  }

  // Counts one open frame for as long as it lives; false when the frame is one too many.
  struct frame {
    reader& r;
    bool ok;
    explicit frame(reader& owner) : r(owner), ok(++owner.frames_ <= kMaxFrames) {
      if (!ok) r.stop_too_deep();
    }
    ~frame() { --r.frames_; }
  };

  std::vector<std::string> current_functions() const {
    std::vector<std::string> names = outer_functions_;
    for (const auto& group : groups_)
      if (!group.empty()) names.push_back(group);
    return names;
  }

  // Every command copies the names of the functions around it: groups nested past kMaxFrames
  // would make that quadratic, and no honest command nests them so deep.
  void open_group() {
    if (groups_.size() >= kMaxFrames) return stop_too_deep();
    groups_.push_back(std::exchange(next_body_, {}));
  }

  void skip_blanks() {
    while (!at_end()) {
      if (is_blank(peek())) {
        ++i_;
      } else if (peek() == '\\' && peek(1) == '\n') {
        i_ += 2;
      } else {
        break;
      }
    }
  }

  char next_nonblank() {
    std::size_t saved = i_;
    skip_blanks();
    char c = peek();
    i_ = saved;
    return c;
  }

  // Reads commands to the end, or, for a $( substitution, to its closing parenthesis.
  void read_list(bool closes_with_paren) {
    frame guard(*this);
    if (!guard.ok) return;
    simple_command current;
    bool not_a_command = false;  // a for, case or select header
    int parens = 0;
    std::size_t groups_at_entry = groups_.size();
    std::size_t subshells_at_entry = subshells_.size();
    std::string saved_body = std::exchange(next_body_, {});
    std::size_t list = out_.lists++;
    bool after_and = false, after_or = false, piped = false;
    std::optional<std::size_t> pipe_source;
    std::vector<std::tuple<std::size_t, bool, bool>> outer_lists;  // of the open subshells
    // own_subshell: the command is a pipeline's part or put in the background.
    auto finish = [&](bool own_subshell = false) {
      bool reads_here_document = std::any_of(here_documents_.begin(), here_documents_.end(),
                                             [&](const here_document& d) { return d.owner == &current; });
      bool any = !current.words.empty() || !current.truncated.empty() || current.input || reads_here_document;
      if (!not_a_command && any) {
        current.functions = current_functions();
        current.subshells = subshells_;
        if (own_subshell || piped) current.subshells.push_back(out_.subshells++);
        current.list = list;
        current.after_and = after_and;
        current.after_or = after_or;
        current.in_body = bodies_ > 0;
        current.piped = piped;
        if (piped) current.pipe_source = pipe_source;
        for (auto& doc : here_documents_)
          if (doc.owner == &current) doc.command = out_.commands.size();
        out_.commands.push_back(std::move(current));
      }
      for (auto& doc : here_documents_)
        if (doc.owner == &current) doc.owner = nullptr;
      current = {};
      not_a_command = false;
      piped = false;
    };
    auto next_list = [&] {
      list = out_.lists++;
      after_and = after_or = false;
    };
    auto leave = [&] {
      groups_.resize(groups_at_entry);
      subshells_.resize(subshells_at_entry);
      next_body_ = std::move(saved_body);
    };
    while (!at_end()) {
      skip_blanks();
      if (at_end()) break;
      char c = peek();
      if (c == '#') {
        while (!at_end() && peek() != '\n') ++i_;
      } else if (c == '\n') {
        ++i_;
        finish();
        next_list();
        read_here_document_bodies();
      } else if ((c == '&' && peek(1) == '&') || (c == '|' && peek(1) == '|')) {
        i_ += 2;
        finish();
        (c == '&' ? after_and : after_or) = true;
      } else if (c == '|') {
        i_ += peek(1) == '&' ? 2 : 1;
        const std::size_t had = out_.commands.size();
        finish(true);
        pipe_source.reset();
        if (out_.commands.size() > had) pipe_source = out_.commands.size() - 1;
        piped = true;
      } else if (c == ';' || c == '&') {
        ++i_;  // ;; reads as two separators: the same commands
        finish(c == '&');
        next_list();
      } else if (c == '(') {
        ++i_;
        bool names_function = current.words.size() == 1 || (current.words.empty() && !next_body_.empty());
        if (!not_a_command && names_function && next_nonblank() == ')') {
          if (!current.words.empty()) next_body_ = std::move(current.words.front().text);
          current = {};
          skip_blanks();
          ++i_;
          continue;
        }
        finish();
        open_group();
        subshells_.push_back(out_.subshells++);
        // Inside the subshell its commands run one after another, whatever decides that it runs.
        outer_lists.push_back({list, after_and, after_or});
        next_list();
        ++parens;
      } else if (c == ')') {
        ++i_;
        finish();
        if (parens > 0) {
          --parens;
          if (groups_.size() > groups_at_entry) groups_.pop_back();  // a stray "}" may have closed it
          if (subshells_.size() > subshells_at_entry) subshells_.pop_back();
          if (!outer_lists.empty()) {
            std::tie(list, after_and, after_or) = outer_lists.back();
            outer_lists.pop_back();
          }
        } else if (closes_with_paren) {
          leave();
          return;
        }
      } else if (c == '<' || c == '>') {
        read_redirection(current);
      } else {
        auto w = read_word();
        if (is_descriptor(w.source) && (peek() == '<' || peek() == '>')) continue;
        if (current.words.empty() && !not_a_command) {
          if (is_assignment(w.source)) continue;
          if (is_reserved(w.source)) {
            read_reserved(w.source, groups_at_entry, not_a_command);
            continue;
          }
        }
        current.words.push_back(std::move(w.value));
      }
    }
    finish();
    if (closes_with_paren && !out_.too_deep) out_.complete = false;
    leave();
  }

  // groups_floor: the groups open before the list being read, which its "}" cannot close.
  void read_reserved(std::string_view reserved, std::size_t groups_floor, bool& not_a_command) {
    if (reserved == "{") {
      open_group();
    } else if (reserved == "}") {
      if (groups_.size() > groups_floor) groups_.pop_back();
    } else if (reserved == "for" || reserved == "case" || reserved == "select") {
      ++bodies_;
      not_a_command = true;
    } else if (reserved == "if" || reserved == "while" || reserved == "until") {
      ++bodies_;
    } else if (reserved == "fi" || reserved == "done" || reserved == "esac") {
      bodies_ = std::max(bodies_ - 1, 0);
    } else if (reserved == "function") {
      skip_blanks();
      if (!at_end() && !ends_word(peek())) next_body_ = read_word().value.text;
    } else if (reserved == "coproc") {
      // "coproc NAME { …; }" names the coprocess; "coproc CMD ARGS" runs CMD.
      std::size_t saved = i_;
      skip_blanks();
      if (!at_end() && !ends_word(peek())) read_word();
      skip_blanks();
      bool named = peek() == '(' || (peek() == '{' && (is_blank(peek(1)) || peek(1) == '\n'));
      if (!named) i_ = saved;
    }
  }

  read_word_result read_word() {
    std::size_t start = i_;
    word w;
    while (!at_end() && !ends_word(peek())) {
      char c = peek();
      if (c == '\\') {
        if (peek(1) == '\n') {
          i_ += 2;
        } else if (i_ + 1 < s_.size()) {
          w.text += peek(1);
          i_ += 2;
        } else {
          w.text += c;  // a trailing backslash stands for itself
          ++i_;
        }
      } else if (c == '\'') {
        ++i_;
        std::size_t close = s_.find('\'', i_);
        if (close == std::string_view::npos) {
          w.text += s_.substr(i_);
          i_ = s_.size();
          out_.complete = false;
        } else {
          w.text += s_.substr(i_, close - i_);
          i_ = close + 1;
        }
      } else if (c == '"') {
        ++i_;
        read_double_quoted(w, false);
      } else if (c == '$') {
        read_dollar(w, false);
      } else if (c == '`') {
        read_backquote(w, false);
      } else {
        if (c == '*' || c == '?' || c == '[' || c == '{') w.globs = true;
        w.text += c;
        ++i_;
      }
    }
    return {std::move(w), s_.substr(start, i_ - start)};
  }

  // After an opening double quote, or over a whole here-document body.
  void read_double_quoted(word& w, bool here_document) {
    frame guard(*this);
    if (!guard.ok) return;
    while (!at_end()) {
      char c = peek();
      if (c == '"' && !here_document) {
        ++i_;
        return;
      }
      if (c == '\\') {
        char next = peek(1);
        if (next == '\n') {
          i_ += 2;
        } else if (next == '$' || next == '`' || next == '\\' || (next == '"' && !here_document)) {
          w.text += next;
          i_ += 2;
        } else {
          w.text += c;
          ++i_;
        }
      } else if (c == '$') {
        read_dollar(w, true);
      } else if (c == '`') {
        read_backquote(w, true);
      } else {
        w.text += c;
        ++i_;
      }
    }
    if (!here_document) out_.complete = false;
  }

  void read_dollar(word& w, bool in_double_quotes) {
    frame guard(*this);
    if (!guard.ok) return;
    std::size_t start = i_;
    char next = peek(1);
    if (next == '(') {
      // $(( … )) arithmetic reads as a substitution holding a subshell: it ends at the same place.
      if (nesting_ + 1 > kMaxNesting) return stop_too_deep();
      i_ += 2;
      ++nesting_;
      subshells_.push_back(out_.subshells++);
      read_list(true);
      subshells_.pop_back();
      --nesting_;
    } else if (next == '{') {
      i_ += 2;
      read_braced(in_double_quotes);
    } else if (next == '\'' && !in_double_quotes) {
      i_ += 2;
      read_ansi_c(w);
      return;
    } else if (is_name_start(next)) {
      i_ += 2;
      while (!at_end() && is_name_char(peek())) ++i_;
    } else if (next != '\0' && std::string_view("0123456789@*#?-$!").find(next) != std::string_view::npos) {
      i_ += 2;
    } else {
      w.text += '$';
      ++i_;
      return;
    }
    w.text += s_.substr(start, i_ - start);
    w.expands = true;
  }

  // After "${": to the matching "}", reading the substitutions a default value may hold.
  void read_braced(bool in_double_quotes) {
    word scratch;
    while (!at_end()) {
      char c = peek();
      if (c == '}') {
        ++i_;
        return;
      }
      if (c == '\\') {
        i_ = std::min(i_ + 2, s_.size());
      } else if (c == '\'' && !in_double_quotes) {
        std::size_t close = s_.find('\'', i_ + 1);
        i_ = close == std::string_view::npos ? s_.size() : close + 1;
      } else if (c == '"') {
        ++i_;
        read_double_quoted(scratch, false);
      } else if (c == '$') {
        read_dollar(scratch, in_double_quotes);
      } else if (c == '`') {
        read_backquote(scratch, in_double_quotes);
      } else {
        ++i_;
      }
    }
    out_.complete = false;
  }

  // After "$'": bash's and zsh's quotes with C escapes; \x72 must read as "r".
  void read_ansi_c(word& w) {
    while (!at_end()) {
      char c = peek();
      if (c == '\'') {
        ++i_;
        return;
      }
      if (c != '\\' || i_ + 1 >= s_.size()) {
        w.text += c;
        ++i_;
        continue;
      }
      char e = peek(1);
      i_ += 2;
      auto simple = std::find_if(kAnsiEscapes.begin(), kAnsiEscapes.end(), [&](auto pair) { return pair.first == e; });
      if (simple != kAnsiEscapes.end()) {
        w.text += simple->second;
      } else if (e == 'c') {
        if (!at_end()) w.text += static_cast<char>(s_[i_++] & 0x1f);
      } else if (e == 'x' && utf8::hex_value(peek()) >= 0) {
        int value = 0;
        for (int digits = 0; digits < 2 && utf8::hex_value(peek()) >= 0; ++digits) value = value * 16 + utf8::hex_value(s_[i_++]);
        w.text += static_cast<char>(value);
      } else if (is_octal(e)) {
        int value = e - '0';
        for (int digits = 1; digits < 3 && is_octal(peek()); ++digits) value = value * 8 + (s_[i_++] - '0');
        w.text += static_cast<char>(value);
      } else {
        w.text += '\\';
        w.text += e;
      }
    }
    out_.complete = false;
  }

  // At a backquote: the text up to the closing one, unescaped, is a command line of its own.
  void read_backquote(word& w, bool in_double_quotes) {
    std::size_t start = i_++;
    std::string inner;
    bool closed = false;
    while (!at_end()) {
      char c = peek();
      if (c == '`') {
        ++i_;
        closed = true;
        break;
      }
      char next = peek(1);
      if (c == '\\' && (next == '$' || next == '`' || next == '\\' || (in_double_quotes && next == '"'))) {
        inner += next;
        i_ += 2;
      } else {
        inner += c;
        ++i_;
      }
    }
    if (!closed) out_.complete = false;
    w.text += s_.substr(start, i_ - start);
    w.expands = true;
    if (nesting_ + 1 > kMaxNesting) return stop_too_deep();
    reader inner_reader = nested(inner);
    ++inner_reader.nesting_;
    inner_reader.read_all();
  }

  void read_redirection(simple_command& current) {
    char c = peek();
    ++i_;
    bool here_doc = false, strip_tabs = false, here_string = false;
    bool truncates = c == '>' && peek() != '>';
    bool copies = c == '>' && peek() == '&';  // >&2 copies a descriptor; bash's ">& FILE" truncates
    if (c == '<') {
      if (peek() == '<') {
        ++i_;
        if (peek() == '<') {
          ++i_;  // <<< here-string (bash)
          here_string = true;
        } else {
          here_doc = true;
          if (peek() == '-') {
            ++i_;
            strip_tabs = true;
          }
        }
      } else if (peek() == '&' || peek() == '>') {
        ++i_;
      }
    } else if (peek() == '>' || peek() == '|' || peek() == '&') {
      ++i_;
    }
    skip_blanks();
    if (at_end() || ends_word(peek())) return;  // no target: the shell reports that itself
    auto target = read_word();
    bool descriptor = target.source == "-" || std::all_of(target.source.begin(), target.source.end(),
                                                          [](char d) { return d >= '0' && d <= '9'; });
    if (truncates && !(copies && descriptor)) current.truncated.push_back(target.value);
    if (here_string) current.input = target.value.text;
    if (here_doc)
      here_documents_.push_back({std::move(target.value.text), strip_tabs,
                                 target.source.find_first_of("'\"\\") == std::string_view::npos, &current});
  }

  // Right after a line feed: the bodies of the here-documents begun on the line before.
  void read_here_document_bodies() {
    for (auto& doc : std::exchange(here_documents_, {})) {
      std::size_t body_start = i_, body_end = s_.size();
      while (!at_end()) {
        std::size_t eol = s_.find('\n', i_);
        std::size_t line_end = eol == std::string_view::npos ? s_.size() : eol;
        std::string_view line = s_.substr(i_, line_end - i_);
        if (doc.strip_tabs) line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
        std::size_t line_start = i_;
        i_ = eol == std::string_view::npos ? s_.size() : eol + 1;
        if (line == doc.delimiter) {
          body_end = line_start;
          break;
        }
      }
      std::string_view text = s_.substr(body_start, body_end - body_start);
      if (doc.command) out_.commands[*doc.command].input = std::string(text);
      if (!doc.expands) continue;
      reader body = nested(text);
      body.read_body();
    }
  }
};

}  // namespace

reading read_command_line(std::string_view line, int nesting) {
  reading out;
  if (nesting > kMaxNesting) {
    out.too_deep = true;
    return out;
  }
  reader(line, nesting, {}, out).read_all();
  return out;
}

}  // namespace corvane::shell_words
