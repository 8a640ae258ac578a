#include "attach/body_reader.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace corvane::attach {
namespace {

// The elements that hold a document's text are named "t" in every one of these formats ("w:t",
// and "m:t" for an equation's text, in Word; "a:t" on slides; "hp:t" in HWPX), whatever prefix
// a writer binds; HWPX also keeps the base text of a ruby ("mainText") and an equation's script
// apart. Text anywhere else is markup: indentation between elements, a field's code, command
// and parameters, the description a shape carries for screen readers ("사각형입니다.").
bool holds_text(const xml_tag& tag) {
  const auto local = tag.local();
  return local == "t" || local == "mainText" || local == "script";
}

// Elements whose content the reader of the document never sees, though they hold text
// elements: Word's runs deleted or moved away under change tracking, the copy of a text box that
// Word writes again for older readers beside the one it shows, and Hangul's hidden comments.
constexpr std::array<std::string_view, 4> hidden{"w:del", "w:moveFrom", "mc:Fallback", "hp:hiddenComment"};

bool hides(std::string_view name) { return std::ranges::find(hidden, name) != hidden.end(); }

}  // namespace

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
  if (hides(tag.name)) {
    if (tag.closing && skip_depth_ > 0) --skip_depth_;
    else if (tag.opens() && !tag.empty) ++skip_depth_;
    return;
  }
  if (holds_text(tag)) {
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
