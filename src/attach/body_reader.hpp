#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "attach/xml_text.hpp"

// The body of a Word document, a slide or an HWPX section as its reader sees it: the text of
// its text elements, without the field codes, deleted or hidden text and shape descriptions the
// markup also carries, nor the markup's own indentation; a text box's text on lines of its own
// after the paragraph it is anchored in.
namespace corvane::attach {

enum class body_kind { word, slide, hangul };

class body_reader final : public markup_handler {
 public:
  // A slide's reader writes its header line before the slide's text; `slide_number` counts
  // from 1.
  body_reader(line_tidier& tidy, body_kind kind, size_t slide_number = 0)
      : tidy_(tidy), kind_(kind), slide_number_(slide_number) {}
  void append(std::string_view text) override;
  void tag(std::string_view tag) override;
  bool done() const override { return tidy_.full(); }
  // Ends the entry: the header of a slide without any element, the last line.
  void finish();

 private:
  void write_header(bool hidden);
  // Where the text goes: the lines of the part, or the text boxes' text that waits for the end
  // of the paragraph it is anchored in.
  void emit(std::string_view text);
  void word_run_tag(const xml_tag& tag);
  void box_tag(const xml_tag& tag);
  void write_boxes();

  line_tidier& tidy_;
  body_kind kind_;
  size_t slide_number_;
  namespace_prefixes prefixes_;
  bool header_written_ = false;
  int text_depth_ = 0;       // inside the elements that hold the text
  int skip_depth_ = 0;       // inside elements whose text the document never shows
  bool deleting_ = false;    // between the marks of a tracked deletion
  // Word's runs: whether each open one is hidden text, and how many of them are.
  std::vector<bool> runs_;
  int hidden_runs_ = 0;
  bool run_opened_ = false;  // the last start tag opened a run: its properties may follow
  bool in_run_properties_ = false;
  // Text boxes: how deep inside them the reader is, how many paragraphs are open, and at which
  // count of open paragraphs the outermost box was anchored.
  int box_depth_ = 0;
  size_t paragraphs_ = 0;
  size_t anchor_paragraphs_ = 0;
  std::string boxes_;  // their text, written after the anchor paragraph
};

}  // namespace corvane::attach
