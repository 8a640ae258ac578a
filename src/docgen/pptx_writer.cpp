// The PowerPoint writer: one slide part per slide on the template's layout 1 (title slide, when
// the slide has a subtitle) or layout 2 (title and content), registered in three package parts.
#include <fmt/format.h>
#include <numeric>
#include <vector>

#include "base/utf8.hpp"
#include "docgen/writers.hpp"
#include "docgen/xlsx_writer.hpp"

namespace corvane::docgen {
namespace {

constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view slide_start =
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm>"
    "</p:grpSpPr>";
constexpr std::string_view slide_end = "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
constexpr std::string_view relationships_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view layout_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr std::string_view slide_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr std::string_view slide_content_type =
    "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

void pptx_runs(std::string& out, const Runs& runs) {
  for (const auto& run : runs) {
    fmt::format_to(std::back_inserter(out), "<a:r><a:rPr lang=\"ko-KR\" altLang=\"en-US\"{} dirty=\"0\"/><a:t>",
                   run.bold ? " b=\"1\"" : "");
    append_xml_escaped(out, run.text);
    out += "</a:t></a:r>";
  }
}

// The subtitle is centred text without bullets. Its placeholder would otherwise inherit the
// master's body style, bulleted and left-aligned, in every reader that does not know PowerPoint's
// built-in subtitle look.
constexpr std::string_view subtitle_list_style =
    "<a:lstStyle><a:lvl1pPr marL=\"0\" indent=\"0\" algn=\"ctr\"><a:buNone/></a:lvl1pPr></a:lstStyle>";

constexpr std::string_view autofit = "<a:bodyPr><a:normAutofit/></a:bodyPr>";

std::string pptx_shape(int id, std::string_view name, std::string_view placeholder, std::string_view paragraphs,
                       std::string_view body_properties, std::string_view list_style = "<a:lstStyle/>") {
  return fmt::format(
      "<p:sp><p:nvSpPr><p:cNvPr id=\"{}\" name=\"{}\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>{}"
      "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody>{}{}{}</p:txBody></p:sp>",
      id, name, placeholder, body_properties, list_style, paragraphs);
}

// The text boxes inside their insets, in points (12700 EMU a point), with the size of their
// text: the master's title, which layout 2 takes as it is, and layout 1's cover title, both
// 44 pt; layout 1's subtitle, 32 pt with a fifth of a line before each paragraph.
struct text_box {
  double width, height;
  double points;
  double space_before = 0;  // in lines
};
constexpr text_box content_title{(10972800 - 2 * 91440) / 12700.0, (1143000 - 2 * 45720) / 12700.0, 44};
constexpr text_box cover_title{(10363200 - 2 * 91440) / 12700.0, (1470025 - 2 * 45720) / 12700.0, 44};
constexpr text_box cover_subtitle{(8534400 - 2 * 91440) / 12700.0, (1752600 - 2 * 45720) / 12700.0, 32, 0.2};
constexpr double line_spacing = 1.2;

// The advance in ems of one character (its UTF-8 bytes), on the wide side of the template's
// fonts (Calibri and 맑은 고딕) and of what readers put in their place.
double advance(std::string_view character) {
  const char c = character.front();
  if (character.size() > 1) return display_width(character) == 2 ? 1.0 : 0.6;
  if (c == ' ') return 0.3;
  if (c >= '0' && c <= '9') return 0.56;
  if (c >= 'a' && c <= 'z') return c == 'm' || c == 'w' ? 0.85 : 0.55;
  if (c >= 'A' && c <= 'Z') return c == 'M' || c == 'W' ? 0.95 : 0.68;
  return 0.4;
}

// Lines of `text` in a line `room` ems long, wrapped at blanks and inside a word only when the
// word is longer than a line, as PowerPoint wraps Korean and Latin titles.
std::size_t wrapped_lines(std::string_view text, double room) {
  std::size_t lines = 1;
  double line = 0;
  std::vector<double> widths;
  for (std::size_t at = 0; at <= text.size();) {
    const auto blank = std::min(text.find(' ', at), text.size());
    widths.clear();
    for (std::size_t i = at; i < blank;) {
      const auto start = i;
      utf8::next_scalar(text, i);
      widths.push_back(advance(text.substr(start, i - start)));
    }
    const double word = std::accumulate(widths.begin(), widths.end(), 0.0);
    const double space = line > 0 ? advance(" ") : 0;
    if (line + space + word <= room) {
      line += space + word;
    } else if (word <= room) {
      ++lines;
      line = word;
    } else {
      if (line > 0) ++lines;
      line = 0;
      for (double w : widths) {
        if (line > 0 && line + w > room) {
          ++lines;
          line = 0;
        }
        line += w;
      }
    }
    at = blank + 1;
  }
  return lines;
}

// The font scale, in thousandths of a percent, at which the paragraphs' lines fit the height of
// their box. PowerPoint shrinks autofit text only once it is edited and otherwise shows the
// scale the file holds; LibreOffice fits it itself. Below a quarter text is unreadable anyway
// and is left to overflow.
unsigned font_scale(const std::vector<std::string>& paragraphs, text_box box) {
  for (unsigned scale = 100000; scale > 25000; scale -= 2500) {
    const double points = box.points * scale / 100000;
    // The space before a paragraph is left out at the top of the box.
    double height = -box.space_before * points;
    for (const auto& text : paragraphs)
      height += (double(wrapped_lines(text, box.width / points)) * line_spacing + box.space_before) * points;
    if (height <= box.height) return scale;
  }
  return 25000;
}

// The text as shown, without the bold markers, is what must fit.
std::string shown_text(std::string_view text) {
  std::string shown;
  for (const auto& run : parse_runs(text)) shown += run.text;
  return shown;
}

std::string fitted_body(const std::vector<std::string>& paragraphs, text_box box) {
  const auto scale = font_scale(paragraphs, box);
  if (scale == 100000) return std::string(autofit);
  return fmt::format("<a:bodyPr><a:normAutofit fontScale=\"{}\"/></a:bodyPr>", scale);
}

std::string paragraph(std::string_view text, int level = 0) {
  std::string out = "<a:p>";
  if (level >= 1) fmt::format_to(std::back_inserter(out), "<a:pPr lvl=\"{}\"/>", level);
  pptx_runs(out, parse_runs(text));
  out += "</a:p>";
  return out;
}

// A bullet's level from its indent (bytes of leading white space, two a level, at most 4),
// and its text without one leading marker.
std::string bullet_paragraph(std::string_view bullet) {
  const auto right = utf8::trim_end(bullet);
  const auto rest = utf8::trim(right);
  const auto indent = rest.empty() ? bullet.size() : static_cast<std::size_t>(rest.data() - right.data());
  std::string_view text = bullet.substr(indent);
  for (std::string_view marker : {std::string_view("- "), std::string_view("\xE2\x80\xA2 "), std::string_view("* ")}) {
    if (text.starts_with(marker)) {
      text.remove_prefix(marker.size());
      break;
    }
  }
  return paragraph(utf8::trim(text), static_cast<int>(std::min<std::size_t>(indent / 2, 4)));
}

std::string slide_part(const Slide& slide) {
  const auto title_text = utf8::trim(slide.title);
  const auto title = paragraph(title_text);
  const std::vector<std::string> shown{shown_text(title_text)};
  std::string shapes;
  if (slide.subtitle) {
    std::string lines;
    std::vector<std::string> shown_lines;
    std::string_view rest = *slide.subtitle;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      auto line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines += paragraph(utf8::trim(line));
      shown_lines.push_back(shown_text(utf8::trim(line)));
    }
    if (lines.empty()) lines = "<a:p/>";
    shapes = pptx_shape(2, "Title 1", "<p:ph type=\"ctrTitle\"/>", title, fitted_body(shown, cover_title)) +
             pptx_shape(3, "Subtitle 2", "<p:ph type=\"subTitle\" idx=\"1\"/>", lines,
                        fitted_body(shown_lines, cover_subtitle), subtitle_list_style);
  } else {
    std::string body;
    for (const auto& bullet : slide.bullets) body += bullet_paragraph(bullet);
    if (body.empty()) body = "<a:p/>";
    shapes = pptx_shape(2, "Title 1", "<p:ph type=\"title\"/>", title, fitted_body(shown, content_title)) +
             pptx_shape(3, "Content Placeholder 2", "<p:ph idx=\"1\"/>", body, autofit);
  }
  return fmt::format("{}{}{}{}", declaration, slide_start, shapes, slide_end);
}

std::string slide_relationships(int layout) {
  return fmt::format(
      "{}<Relationships xmlns=\"{}\"><Relationship Id=\"rId1\" Type=\"{}\" "
      "Target=\"../slideLayouts/slideLayout{}.xml\"/></Relationships>",
      declaration, relationships_ns, layout_type, layout);
}

// Inserts `what` at the first end of `after` or before the last `before`; false when the
// template lacks that text.
bool insert_after_first(std::string& text, std::string_view after, std::string_view what) {
  const auto at = text.find(after);
  if (at == std::string::npos) return false;
  text.insert(at + after.size(), what);
  return true;
}
bool insert_before_last(std::string& text, std::string_view before, std::string_view what) {
  const auto at = text.rfind(before);
  if (at == std::string::npos) return false;
  text.insert(at, what);
  return true;
}

}  // namespace

std::expected<PackageChanges, std::string> pptx_changes(const std::vector<Slide>& slides, std::string_view title) {
  if (slides.empty()) return std::unexpected(std::string("slides가 비었어요. [{title, bullets}] 모양으로 주세요."));
  if (slides.size() > max_slides) return std::unexpected(fmt::format("슬라이드는 {}장까지 만들어요.", max_slides));
  auto presentation = template_entry(pptx_template(), "ppt/presentation.xml");
  if (!presentation) return std::unexpected(presentation.error());
  auto presentation_rels = template_entry(pptx_template(), "ppt/_rels/presentation.xml.rels");
  if (!presentation_rels) return std::unexpected(presentation_rels.error());
  auto content_types = template_entry(pptx_template(), "[Content_Types].xml");
  if (!content_types) return std::unexpected(content_types.error());

  PackageChanges changes;
  std::string ids = "<p:sldIdLst>", rels, overrides;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const auto k = i + 1;
    changes.added.emplace_back(fmt::format("ppt/slides/slide{}.xml", k), slide_part(slides[i]));
    changes.added.emplace_back(fmt::format("ppt/slides/_rels/slide{}.xml.rels", k),
                               slide_relationships(slides[i].subtitle ? 1 : 2));
    fmt::format_to(std::back_inserter(ids), "<p:sldId id=\"{}\" r:id=\"rIdS{}\"/>", 255 + k, k);
    fmt::format_to(std::back_inserter(rels), "<Relationship Id=\"rIdS{}\" Type=\"{}\" Target=\"slides/slide{}.xml\"/>", k,
                   slide_type, k);
    fmt::format_to(std::back_inserter(overrides), "<Override PartName=\"/ppt/slides/slide{}.xml\" ContentType=\"{}\"/>", k,
                   slide_content_type);
  }
  ids += "</p:sldIdLst>";
  if (!insert_after_first(*presentation, "</p:sldMasterIdLst>", ids))
    return std::unexpected(std::string("서식이 이상해요 (sldMasterIdLst)"));
  if (!insert_before_last(*presentation_rels, "</Relationships>", rels))
    return std::unexpected(std::string("서식이 이상해요 (rels)"));
  if (!insert_before_last(*content_types, "</Types>", overrides))
    return std::unexpected(std::string("서식이 이상해요 (types)"));

  auto core = template_entry(pptx_template(), "docProps/core.xml");
  if (!core) return std::unexpected(core.error());
  const std::string_view core_title = utf8::is_blank(title) ? std::string_view(slides.front().title) : title;
  changes.replaced.emplace("ppt/presentation.xml", std::move(*presentation));
  changes.replaced.emplace("ppt/_rels/presentation.xml.rels", std::move(*presentation_rels));
  changes.replaced.emplace("[Content_Types].xml", std::move(*content_types));
  changes.replaced.emplace("docProps/core.xml", set_core_title(*core, core_title));
  return changes;
}

}  // namespace corvane::docgen
