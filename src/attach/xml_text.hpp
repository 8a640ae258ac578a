#pragma once
#include <string>
#include <string_view>

// The markup scan of package entries: text between tags is kept, a few tags become line feeds
// or tabs, and the lines are tidied. No XML parser: damaged markup still gives its text.
namespace corvane::attach {

// The five predefined entities, "&amp;" last so that "&amp;lt;" stays "&lt;".
std::string xml_unescape(std::string_view text);

// Appends the text of one entry's markup to `out`.
void scan_markup(std::string_view xml, std::string& out);

// The same scan over markup that arrives in pieces, so a large entry is never held whole. It
// carries across pieces only what a cut can split: an open tag, the last few bytes of a text
// that may end in an entity, and a cut character. UTF-8 validity is tested as it goes.
class markup_scanner {
 public:
  explicit markup_scanner(std::string& out) : out_(out) {}
  // False once the markup is not valid UTF-8; the text is then to be discarded.
  bool feed(std::string_view chunk);
  bool finish();

 private:
  bool check_utf8(std::string_view chunk);
  void take_text(std::string_view text, bool complete);

  std::string& out_;
  bool in_tag_ = false;
  std::string tag_;       // the open tag's text so far
  std::string cut_text_;  // the end of a text that may hold a cut entity
  std::string cut_char_;  // a character cut at the end of the last piece
};

// Appends `text` to `out` line by line: trailing white space removed, runs of blank lines kept
// as one, every line ended by a line feed.
void tidy_lines(std::string_view text, std::string& out);

}  // namespace corvane::attach
