#pragma once
#include <string>
#include <string_view>

#include "attach/xml_text.hpp"

// The body of a Word document, a slide or an HWPX section as its reader sees it: the text of
// its text elements, without the field codes, deleted text and shape descriptions the markup
// also carries, nor the markup's own indentation.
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

  line_tidier& tidy_;
  body_kind kind_;
  size_t slide_number_;
  bool header_written_ = false;
  int text_depth_ = 0;       // inside the elements that hold the text
  int skip_depth_ = 0;       // inside elements whose text the document never shows
  bool deleting_ = false;    // between the marks of a tracked deletion
};

}  // namespace corvane::attach
