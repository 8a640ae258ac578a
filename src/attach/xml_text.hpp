#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The markup scan of package entries: text between tags is kept, a few tags become line feeds
// or tabs, and the lines are tidied. No XML parser: damaged markup still gives its text.
namespace corvane::attach {

// The five predefined entities, "&amp;" last so that "&amp;lt;" stays "&lt;".
std::string xml_unescape(std::string_view text);

// Appends the text of one entry's markup to `out`.
void scan_markup(std::string_view xml, std::string& out);

// Tidies text as it arrives, into `out`: the lines tidy_lines makes of the whole text (trailing
// white space removed, runs of blank lines kept as one), with every byte final once written, so a
// reader may stop anywhere. White space is held back until more text follows on its line. Once
// `out` passes `stop` bytes it is cut after the first character past them and takes no more.
class line_tidier {
 public:
  explicit line_tidier(std::string& out, size_t stop = SIZE_MAX) : out_(out), stop_(stop) {}
  void append(std::string_view text);
  void push_back(char c);
  // Ends the last line as the end of the text does.
  void finish();
  bool full() const { return full_; }

 private:
  void write(std::string_view bytes);
  void end_line();

  std::string& out_;
  size_t stop_;
  std::string held_;         // white space at the end of the current line so far
  bool line_open_ = false;   // bytes since the last line feed
  bool line_blank_ = true;   // nothing but white space on the current line yet
  bool last_blank_ = false;  // the line before was blank
  bool full_ = false;
};

// Cuts `text` after the first character that ends past `stop` bytes; true when it was longer.
bool cut_past(std::string& text, size_t stop);

// The same scan over markup that arrives in pieces, so a large entry is never held whole; its
// text goes to `Out` (a std::string or a line_tidier). It carries across pieces only what a cut
// can split: an open tag, the last few bytes of a text that may end in an entity, and a cut
// character, which is scanned once whole. UTF-8 validity is tested as it goes.
template <typename Out>
class markup_scanner {
 public:
  explicit markup_scanner(Out& out) : out_(out) {}
  // False once the markup is not valid UTF-8; the text is then to be discarded.
  bool feed(std::string_view chunk);
  bool finish();

 private:
  void scan(std::string_view valid);
  void take_text(std::string_view text, bool complete);

  Out& out_;
  bool in_tag_ = false;
  std::string tag_;       // the open tag's text so far
  std::string cut_text_;  // the end of a text that may hold a cut entity
  std::string cut_char_;  // a character cut at the end of the last piece
};

// Appends `text` to `out` line by line: trailing white space removed, runs of blank lines kept
// as one, every line ended by a line feed.
void tidy_lines(std::string_view text, std::string& out);

}  // namespace corvane::attach
