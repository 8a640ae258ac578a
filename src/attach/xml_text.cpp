#include "attach/xml_text.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "attach/text_codec.hpp"

namespace corvane::attach {
namespace {

constexpr std::array<std::pair<std::string_view, char>, 11> tag_table{{
    {"/si", '\n'}, {"/w:p", '\n'}, {"/a:p", '\n'}, {"/row", '\n'}, {"/hp:p", '\n'},
    {"w:br/", '\n'}, {"a:br/", '\n'}, {"hp:lineBreak/", '\n'},
    {"/c", '\t'}, {"/v", '\t'}, {"hp:tab/", '\t'},
}};
constexpr size_t longest_tag = 13;  // "hp:lineBreak/"

// The character a tag stands for, or 0.
char tag_output(std::string_view tag) {
  // Word writes its tab character, the tab-stop list and each stop with this prefix; all of
  // them put a tab in the text.
  if (tag.size() >= 5 && tag.starts_with("w:tab")) return '\t';
  if (tag.size() > longest_tag) return 0;
  for (auto [text, out] : tag_table)
    if (tag == text) return out;
  return 0;
}

constexpr std::array<std::pair<std::string_view, char>, 5> entities{{
    {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'},
}};

void append_unescaped(std::string_view text, std::string& out) {
  if (text.find('&') == std::string_view::npos) {
    out.append(text);
    return;
  }
  // One left-to-right pass equals the five whole-text replacements: every entity holds a
  // single "&" at its start, so matches never overlap and a replacement never forms a new one.
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    out += '&';
    for (auto [name, ch] : entities) {
      if (text.substr(amp).starts_with(name)) {
        out.back() = ch;
        i = amp + name.size();
        break;
      }
    }
  }
  out.append(text.substr(i));
}

}  // namespace

std::string xml_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_unescaped(text, out);
  return out;
}

void scan_markup(std::string_view xml, std::string& out) {
  const char* const begin = xml.data();
  const char* const end = begin + xml.size();
  const char* p = begin;
  while (p < end) {
    const auto* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
    if (!lt) break;
    append_unescaped(std::string_view(p, size_t(lt - p)), out);
    const auto* gt = static_cast<const char*>(std::memchr(lt + 1, '>', size_t(end - lt - 1)));
    if (!gt) {
      p = lt;
      break;
    }
    if (const char ch = tag_output(std::string_view(lt + 1, size_t(gt - lt - 1)))) out += ch;
    p = gt + 1;
  }
  append_unescaped(std::string_view(p, size_t(end - p)), out);
}

void tidy_lines(std::string_view text, std::string& out) {
  bool last_blank = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = trim_end_space(text.substr(start, nl - start));
    // After the trailing trim a blank line is an empty one.
    const bool blank = line.empty();
    if (!(blank && last_blank)) {
      out.append(line);
      out += '\n';
    }
    last_blank = blank;
    start = nl + 1;
  }
}

}  // namespace corvane::attach
