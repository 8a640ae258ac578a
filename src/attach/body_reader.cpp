#include "attach/body_reader.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace corvane::attach {
namespace {

// The elements that hold a document's text; text anywhere else is markup: indentation between
// elements, a field's command and parameters, the description a shape carries for screen
// readers ("사각형입니다."). Word keeps an equation's text in "m:t".
constexpr std::array<std::string_view, 2> word_text{"w:t", "m:t"};
constexpr std::string_view slide_text = "a:t";
constexpr std::string_view hangul_text = "hp:t";

// Elements whose content the reader of the document never sees, though they hold text
// elements: Word's runs deleted or moved away under change tracking, and the copy of a text box
// that Word writes again for older readers beside the one it shows.
constexpr std::array<std::string_view, 3> hidden{"w:del", "w:moveFrom", "mc:Fallback"};

}  // namespace

bool body_reader::holds_text(std::string_view name) const {
  switch (kind_) {
    case body_kind::word: return std::ranges::find(word_text, name) != word_text.end();
    case body_kind::slide: return name == slide_text;
    case body_kind::hangul: return name == hangul_text;
  }
  return false;
}

bool body_reader::skips(std::string_view name) const {
  return std::ranges::find(hidden, name) != hidden.end();
}

void body_reader::write_header(bool hidden) {
  header_written_ = true;
  tidy_.append(fmt::format("\n[슬라이드 {}{}]\n", slide_number_, hidden ? " (숨긴 슬라이드)" : ""));
}

void body_reader::append(std::string_view text) {
  if (text_depth_ > 0 && skip_depth_ == 0 && !deleting_) tidy_.append(text);
}

void body_reader::tag(std::string_view text) {
  const xml_tag tag = parse_tag(text);
  if (kind_ == body_kind::slide && !header_written_ && tag.opens()) {
    const auto show = tag.local() == "sld" ? tag.attribute("show") : std::nullopt;
    write_header(show == "0" || show == "false");
  }
  if (skips(tag.name)) {
    if (tag.closing && skip_depth_ > 0) --skip_depth_;
    else if (tag.opens() && !tag.empty) ++skip_depth_;
    return;
  }
  if (holds_text(tag.name)) {
    if (tag.closing && text_depth_ > 0) --text_depth_;
    else if (tag.opens() && !tag.empty) ++text_depth_;
    return;
  }
  if (skip_depth_ > 0) return;
  if (kind_ == body_kind::hangul && tag.opens()) {
    // Deleted text lies between two marks that may sit in different runs and paragraphs.
    if (tag.name == "hp:deleteBegin") deleting_ = true;
    else if (tag.name == "hp:deleteEnd") deleting_ = false;
  }
  const char ch = tag_output(text);
  // Paragraph ends still count inside a deletion: the paragraphs around it keep their lines.
  if (ch == '\n' || (ch && !deleting_)) tidy_.push_back(ch);
}

void body_reader::finish() {
  if (kind_ == body_kind::slide && !header_written_) write_header(false);
  tidy_.finish();
}

}  // namespace corvane::attach
