#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "attach/word_tables.hpp"
#include "attach/xml_text.hpp"

// The body of a Word document, a slide or an HWPX section as its reader sees it: the text of
// its text elements, without the field codes, deleted or hidden text and shape descriptions the
// markup also carries, nor the markup's own indentation; a text box's text on lines of its own
// after the paragraph it is anchored in.
namespace corvane::attach {

enum class body_kind { word, slide, hangul };

// Whether a Word document's styles hide their text (w:vanish), each as its w:basedOn chain
// settles it; no value where the chain says nothing either way.
struct word_styles {
  std::unordered_map<std::string, std::optional<bool>> character;  // by style id
  std::unordered_map<std::string, std::optional<bool>> paragraph;
  std::unordered_map<std::string, table_style> table;
  std::optional<bool> default_paragraph;  // the style of a paragraph that names none
  bool document_default = false;          // the document's default run properties
};

// styles.xml of a Word document.
class word_styles_reader final : public markup_handler {
 public:
  void append(std::string_view) override {}
  void tag(std::string_view tag) override;
  word_styles styles() const;

 private:
  enum class style_kind : uint8_t { character, paragraph, table };  // others are not kept
  struct style {
    style_kind kind = style_kind::paragraph;
    std::string based_on;
    table_style parts;  // a character or paragraph style keeps its own in the whole part
  };
  namespace_prefixes prefixes_;
  std::unordered_map<std::string, style> styles_;
  std::string default_paragraph_;
  std::optional<bool> document_default_;
  // The style being read, and where in it the reader is.
  std::optional<std::pair<std::string, style>> open_;
  bool in_defaults_ = false;      // w:rPrDefault
  int run_properties_depth_ = 0;  // inside the style's or the defaults' w:rPr
  bool in_change_ = false;        // w:rPrChange: properties that were replaced
  table_part part_ = table_part::whole;  // a table style's w:tblStylePr being read
  bool in_unknown_part_ = false;  // one of a type the reader does not know
};

class body_reader final : public markup_handler {
 public:
  // A slide's reader writes its header line before the slide's text; `slide_number` counts
  // from 1.
  // A Word body's reader takes the document's styles, which may hide text too.
  body_reader(line_tidier& tidy, body_kind kind, size_t slide_number = 0, const word_styles* styles = nullptr)
      : tidy_(tidy), kind_(kind), slide_number_(slide_number), styles_(styles) {}
  void append(std::string_view text) override;
  void tag(std::string_view tag) override;
  bool done() const override { return tidy_.full(); }
  // Ends the entry: the header of a slide without any element, the last line.
  void finish();
  // Where the part's own text begins in the output: after a slide's header.
  size_t text_start() const { return text_start_; }

 private:
  void write_header(bool hidden);
  // Where the text goes: the lines of the part, or the text boxes' text that waits for the end
  // of the paragraph it is anchored in.
  void emit(std::string_view text);
  void word_run_tag(const xml_tag& tag);
  // A run's text is hidden by its own w:vanish, else by its character style's, else by its
  // paragraph style's, else by its table style's, else by the document's default.
  struct run {
    std::optional<bool> own, character, paragraph, table;
    bool hidden = false;
  };
  void settle(run& r);
  void box_tag(const xml_tag& tag);
  void write_boxes();

  line_tidier& tidy_;
  body_kind kind_;
  size_t slide_number_;
  const word_styles* styles_;
  namespace_prefixes prefixes_;
  bool header_written_ = false;
  size_t text_start_ = tidy_.size();
  int text_depth_ = 0;       // inside the elements that hold the text
  int skip_depth_ = 0;       // inside elements whose text the document never shows
  bool deleting_ = false;    // between the marks of a tracked deletion
  // Word's runs: whether each open one is hidden text, and how many of them are.
  std::vector<run> runs_;
  int hidden_runs_ = 0;
  bool run_opened_ = false;  // the last start tag opened a run: its properties may follow
  bool in_run_properties_ = false;
  word_tables tables_{styles_ ? &styles_->table : nullptr};
  // The open paragraphs' styles' w:vanish; a text box's paragraphs lie inside another's.
  std::vector<std::optional<bool>> paragraph_styles_;
  bool in_paragraph_properties_ = false;
  // Text boxes: how deep inside them the reader is, how many paragraphs are open, and at which
  // count of open paragraphs the outermost box was anchored.
  int box_depth_ = 0;
  size_t paragraphs_ = 0;
  size_t anchor_paragraphs_ = 0;
  std::string boxes_;  // their text, written after the anchor paragraph
};

}  // namespace corvane::attach
