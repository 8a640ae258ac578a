#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The markup scan of package entries: text between tags is kept, a few tags become line feeds
// or tabs, and the lines are tidied. No XML parser: damaged markup still gives its text.
namespace corvane::attach {

// The five predefined entities and numeric character references ("&#10;", "&#xAC00;"), in one
// pass, so that "&amp;lt;" stays "&lt;".
std::string xml_unescape(std::string_view text);

// Appends the text of one entry's markup to `out`.
void scan_markup(std::string_view xml, std::string& out);

// The character a tag stands for in a document's body (a line feed, a tab, a blank, a hyphen),
// or 0. `tag` is the text between "<" and ">".
char tag_output(std::string_view tag);

// One tag's text taken apart: "w:t xml:space=\"preserve\"", "/w:p", "hp:tab width=\"400\"/".
struct xml_tag {
  std::string_view name;  // with its prefix
  std::string_view attributes;
  bool closing = false;  // an end tag
  bool empty = false;    // a self-closed element
  // A start tag or a self-closed element, not a declaration or comment.
  bool opens() const { return !closing && !name.empty(); }
  // The name after its prefix.
  std::string_view local() const;
  // An attribute's value, entities replaced. `name` is compared whole with the prefix, or, with
  // `any_prefix`, after whatever prefix the attribute has ("r:id" and "ns0:id" for "id", but
  // not "id" itself).
  std::optional<std::string> attribute(std::string_view name, bool any_prefix = false) const;
};
xml_tag parse_tag(std::string_view tag);

// The prefixes a part binds to the namespaces the readers know, so that an element is known by
// its namespace whatever prefix its writer chose: a script that edits a document with a generic
// XML writer saves "ns0:p" for Word's "w:p", and another may make Word's namespace the default
// one. Declarations are followed in their scope. Unknown namespaces and undeclared prefixes keep
// their names as written.
class namespace_prefixes {
 public:
  // Takes every tag of the part in document order and gives its text with the element's prefix
  // replaced by the usual one of its namespace ("/ns0:p" gives "/w:p"). The text given stays
  // valid until the next call.
  std::string_view usual(std::string_view tag);

 private:
  struct binding {
    std::string prefix;       // empty for the default namespace
    std::string_view usual;   // the usual prefix; empty for a namespace the readers do not know
    size_t depth;             // of the element that declares it
  };
  void declare(std::string_view attributes, size_t depth);
  std::string_view rename(std::string_view tag);

  std::vector<binding> bindings_;  // only those that rename something or hide one that does
  size_t depth_ = 0;
  std::string renamed_;
};

// Takes the scanned text and tags of one entry: a reader that knows what each element means.
class markup_handler {
 public:
  virtual ~markup_handler() = default;
  virtual void append(std::string_view text) = 0;  // entities already replaced
  void push_back(char c) { append(std::string_view(&c, 1)); }
  virtual void tag(std::string_view tag) = 0;
  // True once the rest of the entry adds nothing.
  virtual bool done() const { return false; }
};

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
  size_t stop() const { return stop_; }
  // Text written since the last line feed.
  bool line_open() const { return line_open_; }
  // Bytes of the output so far.
  size_t size() const { return out_.size(); }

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
// text goes to `Out` (a std::string, a line_tidier, or a markup_handler that takes the tags as
// well). It carries across pieces only what a cut
// can split: an open tag, the last few bytes of a text that may end in an entity or a CDATA
// section, and a cut character, which is scanned once whole. UTF-8 validity is tested as it goes.
// A CDATA section's content is text as it stands, entities and "<" included.
template <typename Out>
class markup_scanner {
 public:
  explicit markup_scanner(Out& out) : out_(out) {}
  // False when the piece is not valid UTF-8: its invalid bytes are scanned as U+FFFD, and a
  // caller that takes valid markup only discards the text.
  bool feed(std::string_view chunk);
  bool finish();

 private:
  void scan(std::string_view valid);
  void take_text(std::string_view text, bool complete);
  // Takes a CDATA section's content from the start of `text`: the bytes used, through its "]]>"
  // when it ends there.
  size_t take_cdata(std::string_view text);

  Out& out_;
  bool in_tag_ = false;
  bool in_cdata_ = false;
  std::string cdata_tail_;  // "]" or "]]" at the end of the last piece: maybe the section's end
  std::string tag_;       // the open tag's text so far
  std::string cut_text_;  // the end of a text that may hold a cut entity
  std::string cut_char_;  // a character cut at the end of the last piece
};

// Appends `text` to `out` line by line: trailing white space removed, runs of blank lines kept
// as one, every line ended by a line feed.
void tidy_lines(std::string_view text, std::string& out);

}  // namespace corvane::attach
