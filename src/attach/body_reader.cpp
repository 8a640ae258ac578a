#include "attach/body_reader.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <utility>

#include "base/utf8.hpp"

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

// A toggle property's value: on unless it says "0", "false" or "off".
bool turned_on(const xml_tag& tag) {
  const auto value = tag.attribute("val", true);
  return value != "0" && value != "false" && value != "off";
}

// Comments and processing instructions stand anywhere, also between a run and its properties.
bool is_markup_note(std::string_view tag) { return !tag.empty() && (tag[0] == '!' || tag[0] == '?'); }

}  // namespace

void body_reader::write_header(bool hidden) {
  header_written_ = true;
  tidy_.append(fmt::format("\n[슬라이드 {}{}]\n", slide_number_, hidden ? " (숨긴 슬라이드)" : ""));
  text_start_ = tidy_.size();
}

void body_reader::emit(std::string_view text) {
  if (box_depth_ == 0) {
    tidy_.append(text);
    return;
  }
  // Held until the anchor paragraph ends; past the output stop it could never be shown.
  if (boxes_.size() <= tidy_.stop()) boxes_.append(text);
}

void body_reader::append(std::string_view text) {
  if (text_depth_ > 0 && skip_depth_ == 0 && !deleting_ && hidden_runs_ == 0) emit(text);
}

void body_reader::settle(run& r) {
  const bool hidden =
      r.own.value_or(r.character.value_or(r.paragraph.value_or(r.table.value_or(styles_ && styles_->document_default))));
  if (hidden != r.hidden) hidden_runs_ += hidden ? 1 : -1;
  r.hidden = hidden;
}

void body_reader::word_run_tag(const xml_tag& tag) {
  // A run's own properties come first in it; a paragraph's (in "w:pPr") format only its mark.
  const bool run_opened = std::exchange(run_opened_, false);
  tables_.tag(tag);
  if (tag.name == "w:p") {
    if (tag.closing && !paragraph_styles_.empty()) paragraph_styles_.pop_back();
    else if (tag.opens() && !tag.empty) paragraph_styles_.push_back(styles_ ? styles_->default_paragraph : std::nullopt);
    in_paragraph_properties_ = false;
  } else if (tag.name == "w:pPr") {
    in_paragraph_properties_ = tag.opens() && !tag.empty;
  } else if (tag.name == "w:pStyle" && tag.opens() && in_paragraph_properties_ && styles_ &&
             !paragraph_styles_.empty()) {
    // A style the document does not define leaves the paragraph in the default one, as in Word.
    const auto id = tag.attribute("val", true);
    const auto found = id ? styles_->paragraph.find(*id) : styles_->paragraph.end();
    paragraph_styles_.back() = found != styles_->paragraph.end() ? found->second : styles_->default_paragraph;
  } else if (tag.name == "w:r") {
    if (tag.closing && !runs_.empty()) {
      hidden_runs_ -= runs_.back().hidden ? 1 : 0;
      runs_.pop_back();
    } else if (tag.opens() && !tag.empty) {
      run& r = runs_.emplace_back();
      if (!paragraph_styles_.empty()) r.paragraph = paragraph_styles_.back();
      r.table = tables_.cell_vanish();
      settle(r);
      run_opened_ = true;
    }
    in_run_properties_ = false;
  } else if (tag.name == "w:rPr") {
    in_run_properties_ = !tag.closing && !tag.empty && run_opened;
  } else if (tag.name == "w:rPrChange") {
    // The properties a tracked change replaced say nothing of how the run shows now.
    in_run_properties_ = false;
  } else if (in_run_properties_ && tag.opens() && !runs_.empty()) {
    run& r = runs_.back();
    if (tag.name == "w:vanish" && !r.own) {
      r.own = turned_on(tag);
      settle(r);
    } else if (tag.name == "w:rStyle" && styles_) {
      const auto id = tag.attribute("val", true);
      const auto found = id ? styles_->character.find(*id) : styles_->character.end();
      if (found != styles_->character.end()) r.character = found->second;
      settle(r);
    }
  }
}

void body_reader::box_tag(const xml_tag& tag) {
  // Word's text box content ("w:txbxContent") and the text of a Hangul drawing object
  // ("hp:drawText") float beside the paragraph that anchors them: spliced where the anchor sits
  // they would cut its sentence in two.
  const std::string_view paragraph = kind_ == body_kind::hangul ? "hp:p" : kind_ == body_kind::slide ? "a:p" : "w:p";
  if (tag.name == paragraph) {
    if (tag.closing && paragraphs_ > 0) --paragraphs_;
    else if (tag.opens() && !tag.empty) ++paragraphs_;
  } else if (tag.name == "w:txbxContent" || tag.name == "hp:drawText") {
    if (tag.opens() && !tag.empty && box_depth_++ == 0) anchor_paragraphs_ = paragraphs_;
    else if (tag.closing && box_depth_ > 0) --box_depth_;
  }
}

void body_reader::tag(std::string_view text) {
  if (is_markup_note(text)) return;
  const std::string_view named = prefixes_.usual(text);
  const xml_tag tag = parse_tag(named);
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
  if (kind_ == body_kind::word) word_run_tag(tag);
  if (kind_ == body_kind::hangul && tag.opens()) {
    // Deleted text lies between two marks that may sit in different runs and paragraphs.
    if (tag.name == "hp:deleteBegin") deleting_ = true;
    else if (tag.name == "hp:deleteEnd") deleting_ = false;
  }
  box_tag(tag);
  const char ch = tag_output(named);
  const bool anchor_ends = !boxes_.empty() && box_depth_ == 0 && paragraphs_ < std::max<size_t>(anchor_paragraphs_, 1);
  // Boxes without text (a shape's empty paragraph) add no line.
  if (anchor_ends && utf8::is_blank(boxes_)) boxes_.clear();
  const bool boxes_follow = anchor_ends && !boxes_.empty();
  // Paragraph ends still count inside a deletion: the paragraphs around it keep their lines.
  // An anchor paragraph that holds nothing but its boxes gives no blank line before them.
  if (hidden_runs_ == 0 && (ch == '\n' || (ch && !deleting_)) && !(boxes_follow && ch == '\n' && !tidy_.line_open()))
    emit(std::string_view(&ch, 1));
  if (boxes_follow) write_boxes();
}

void body_reader::write_boxes() {
  if (tidy_.line_open()) tidy_.push_back('\n');
  tidy_.append(boxes_);
  if (!boxes_.ends_with('\n')) tidy_.push_back('\n');
  boxes_.clear();
}

void word_styles_reader::tag(std::string_view text) {
  if (is_markup_note(text)) return;
  const xml_tag tag = parse_tag(prefixes_.usual(text));
  const auto store = [&] {
    // Word documents define a few hundred styles; a part that defines millions is kept to its
    // first ones rather than held whole.
    constexpr size_t most_styles = 1u << 16;
    if (open_ && styles_.size() < most_styles) styles_.insert_or_assign(std::move(open_->first), std::move(open_->second));
    open_.reset();
  };
  if (tag.name == "w:style") {
    run_properties_depth_ = 0;
    in_change_ = false;
    part_ = table_part::whole;
    in_unknown_part_ = false;
    if (tag.closing) {
      store();
    } else if (tag.opens()) {
      open_.reset();
      // Numbering styles format no run of their own.
      const auto type = tag.attribute("type", true);
      const auto id = tag.attribute("styleId", true);
      if (!id || (type != "character" && type != "paragraph" && type != "table")) return;
      const auto is_default = tag.attribute("default", true);
      if (type == "paragraph" && (is_default == "1" || is_default == "true" || is_default == "on"))
        default_paragraph_ = *id;
      open_.emplace(*id, style{.kind = type == "character" ? style_kind::character
                                       : type == "table"   ? style_kind::table
                                                           : style_kind::paragraph});
      if (tag.empty) store();
    }
  } else if (tag.name == "w:tblStylePr" && open_ && open_->second.kind == style_kind::table) {
    // A conditional part: the first row, a band, a corner cell.
    const auto part = tag.opens() && !tag.empty ? table_part_named(tag.attribute("type", true).value_or("")) : std::nullopt;
    part_ = part.value_or(table_part::whole);
    in_unknown_part_ = tag.opens() && !tag.empty && !part;
    run_properties_depth_ = 0;
  } else if (tag.name == "w:rPrDefault") {
    in_defaults_ = tag.opens() && !tag.empty;
    run_properties_depth_ = 0;
  } else if (tag.name == "w:rPr") {
    if (tag.closing && run_properties_depth_ > 0) --run_properties_depth_;
    else if (tag.opens() && !tag.empty && (open_ || in_defaults_)) ++run_properties_depth_;
  } else if (tag.name == "w:rPrChange") {
    in_change_ = tag.opens() && !tag.empty;
  } else if (tag.name == "w:basedOn" && tag.opens() && open_) {
    open_->second.based_on = tag.attribute("val", true).value_or("");
  } else if (tag.name == "w:vanish" && tag.opens() && run_properties_depth_ == 1 && !in_change_ && !in_unknown_part_) {
    if (open_) open_->second.parts[size_t(part_)] = turned_on(tag);
    else if (in_defaults_) document_default_ = turned_on(tag);
  }
}

word_styles word_styles_reader::styles() const {
  const auto settled = [&](const std::string& id, table_part part = table_part::whole) -> std::optional<bool> {
    const std::string* at = &id;
    // Word's chains are a few styles long; one that loops back on itself ends here.
    constexpr size_t longest_chain = 64;
    for (size_t hop = 0; hop < longest_chain; ++hop) {
      const auto found = styles_.find(*at);
      if (found == styles_.end()) return std::nullopt;
      if (const auto& vanish = found->second.parts[size_t(part)]) return vanish;
      if (found->second.based_on.empty()) return std::nullopt;
      at = &found->second.based_on;
    }
    return std::nullopt;
  };
  word_styles out;
  for (const auto& [id, s] : styles_) {
    if (s.kind == style_kind::table) {
      table_style& parts = out.table[id];
      for (size_t part = 0; part < table_part_count; ++part) parts[part] = settled(id, table_part(part));
    } else {
      (s.kind == style_kind::character ? out.character : out.paragraph).emplace(id, settled(id));
    }
  }
  if (!default_paragraph_.empty()) out.default_paragraph = settled(default_paragraph_);
  out.document_default = document_default_.value_or(false);
  return out;
}

void body_reader::finish() {
  if (kind_ == body_kind::slide && !header_written_) write_header(false);
  if (!utf8::is_blank(boxes_)) write_boxes();
  tidy_.finish();
}

}  // namespace corvane::attach
