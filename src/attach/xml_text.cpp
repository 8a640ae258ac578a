#include "attach/xml_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/utf8.hpp"

namespace corvane::attach {
namespace {

constexpr std::array<std::pair<std::string_view, char>, 15> tag_table{{
    {"/si", '\n'}, {"/w:p", '\n'}, {"/a:p", '\n'}, {"/row", '\n'}, {"/hp:p", '\n'},
    {"w:br/", '\n'}, {"w:cr/", '\n'}, {"a:br/", '\n'}, {"hp:lineBreak/", '\n'},
    {"/c", '\t'}, {"/v", '\t'}, {"w:tab/", '\t'},
    {"w:noBreakHyphen/", '-'}, {"hp:nbSpace/", ' '}, {"hp:fwSpace/", ' '},
}};
constexpr size_t longest_tag = 16;  // "w:noBreakHyphen/"

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A self-closed element of this name, with or without attributes.
bool is_empty_element(std::string_view tag, std::string_view name) {
  return tag.size() > name.size() && tag.starts_with(name) && tag.ends_with('/') &&
         (tag[name.size()] == '/' || tag[name.size()] == ' ');
}

}  // namespace

char tag_output(std::string_view tag) {
  // A self-closed element written with a blank before its slash ("w:tab /", as Python's XML
  // writer saves every one) is the same element.
  if (tag.size() > 2 && tag.ends_with('/') && is_blank(tag[tag.size() - 2])) {
    std::string compact(tag.substr(0, tag.size() - 1));
    while (!compact.empty() && is_blank(compact.back())) compact.pop_back();
    return tag_output(compact + '/');
  }
  // A page or column break written with its type still ends the line it is on; a tab-stop
  // definition ("w:tab" with a position, inside "w:tabs") is layout, not a character.
  if (is_empty_element(tag, "w:br")) return '\n';
  // Hangul writes most tabs with their width and leader.
  if (is_empty_element(tag, "hp:tab")) return '\t';
  if (is_empty_element(tag, "hp:hyphen")) return '-';
  // The slide editor writes its line break as an element holding the break's run properties.
  if (tag == "a:br" || (tag.starts_with("a:br ") && !tag.ends_with('/'))) return '\n';
  if (tag.size() > longest_tag) return 0;
  for (auto [text, out] : tag_table)
    if (tag == text) return out;
  return 0;
}

namespace {

constexpr std::array<std::pair<std::string_view, char>, 5> entities{{
    {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'},
}};

// The longest character reference: "&#x10FFFF;", "&#1114111;".
constexpr size_t longest_reference = 10;

// A numeric character reference at the start of `text` ("&#10;", "&#xAC00;"): its length and
// character, or length 0 when there is none or it names no character XML allows.
std::pair<size_t, char32_t> character_reference(std::string_view text) {
  if (!text.starts_with("&#")) return {0, 0};
  const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
  uint32_t cp = 0;
  size_t i = hex ? 3 : 2;
  const size_t digits_from = i;
  for (; i < text.size() && i < longest_reference && text[i] != ';'; ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
    else return {0, 0};
    cp = cp * (hex ? 16 : 10) + digit;
    if (cp > 0x10FFFF) return {0, 0};
  }
  if (i == digits_from || i >= text.size() || text[i] != ';') return {0, 0};
  const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp < 0xD800) ||
                       (cp > 0xDFFF && cp != 0xFFFE && cp != 0xFFFF);
  return allowed ? std::pair{i + 1, char32_t(cp)} : std::pair{size_t(0), char32_t(0)};
}

// Out: a std::string or a line_tidier.
template <typename Out>
void append_unescaped(std::string_view text, Out& out) {
  if (text.find('&') == std::string_view::npos) {
    out.append(text);
    return;
  }
  // One left-to-right pass: every reference holds a single "&" at its start, so matches never
  // overlap and a replacement never forms a new one.
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    char replaced = '&';
    for (auto [name, ch] : entities) {
      if (text.substr(amp).starts_with(name)) {
        replaced = ch;
        i = amp + name.size();
        break;
      }
    }
    if (replaced == '&') {
      if (const auto [length, cp] = character_reference(text.substr(amp)); length > 0) {
        char bytes[4];
        out.append(std::string_view(bytes, utf8::encode(cp, bytes)));
        i = amp + length;
        continue;
      }
    }
    out.push_back(replaced);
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

namespace {

// A comment, a processing instruction or a CDATA section may hold ">": it ends at "-->", "?>"
// or "]]>" only. Any other tag ends at its first ">".
bool markup_note_ends(std::string_view tag) {
  if (tag.empty() || (tag[0] != '!' && tag[0] != '?')) return true;
  if (tag.starts_with("!--")) return tag.size() >= 5 && tag.ends_with("--");
  if (tag.starts_with("![CDATA[")) return tag.ends_with("]]");
  if (tag[0] == '?') return tag.size() >= 2 && tag.ends_with('?');
  return true;
}

constexpr std::string_view cdata_open = "![CDATA[";

// Scans through the last complete tag and gives the offset after it; the caller takes what
// follows (a last text, maybe a "<" that no ">" closes).
size_t scan_complete(std::string_view xml, std::string& out) {
  const char* const begin = xml.data();
  const char* const end = begin + xml.size();
  const char* p = begin;
  while (p < end) {
    const auto* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
    if (!lt) break;
    const auto* gt = static_cast<const char*>(std::memchr(lt + 1, '>', size_t(end - lt - 1)));
    while (gt && !markup_note_ends(std::string_view(lt + 1, size_t(gt - lt - 1))))
      gt = static_cast<const char*>(std::memchr(gt + 1, '>', size_t(end - gt - 1)));
    if (!gt) break;
    append_unescaped(std::string_view(p, size_t(lt - p)), out);
    const std::string_view tag(lt + 1, size_t(gt - lt - 1));
    if (tag.starts_with(cdata_open)) out.append(tag.substr(cdata_open.size(), tag.size() - cdata_open.size() - 2));
    else if (const char ch = tag_output(tag)) out += ch;
    p = gt + 1;
  }
  return size_t(p - begin);
}

}  // namespace

void scan_markup(std::string_view xml, std::string& out) {
  // After the last complete tag: text, then maybe a "<" that no ">" closes, kept as text.
  const std::string_view rest = xml.substr(scan_complete(xml, out));
  const size_t lt = rest.find('<');
  append_unescaped(rest.substr(0, lt), out);
  if (lt == std::string_view::npos) return;
  // A CDATA section that never ends is text to the end, as it stands.
  if (rest.substr(lt + 1).starts_with(cdata_open)) out.append(rest.substr(lt + 1 + cdata_open.size()));
  else append_unescaped(rest.substr(lt), out);
}

namespace {

// Bytes in a UTF-8 sequence from its lead byte; 0 for a byte that cannot lead one.
size_t sequence_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

template <typename Out>
void markup_scanner<Out>::take_text(std::string_view text, bool complete) {
  if (!cut_text_.empty()) {
    cut_text_.append(text);
    text = cut_text_;
  }
  size_t keep = text.size();
  if (!complete) {
    // A reference is at most ten bytes: only an "&" among the last nine may be cut short.
    const size_t from = text.size() > longest_reference - 1 ? text.size() - (longest_reference - 1) : 0;
    if (const size_t amp = text.find('&', from); amp != std::string_view::npos) keep = amp;
  }
  append_unescaped(text.substr(0, keep), out_);
  std::string rest(text.substr(keep));
  cut_text_ = std::move(rest);
}

template <typename Out>
size_t markup_scanner<Out>::take_cdata(std::string_view text) {
  constexpr std::string_view close = "]]>";
  if (!cdata_tail_.empty()) {
    // The held "]" or "]]" and the first bytes of this piece: enough to see a "]]>" that
    // starts in what was held.
    const size_t held = cdata_tail_.size();
    std::string joined = cdata_tail_;
    joined.append(text.substr(0, close.size()));
    cdata_tail_.clear();
    if (const size_t end = joined.find(close); end != std::string::npos) {
      out_.append(std::string_view(joined).substr(0, end));
      in_cdata_ = false;
      return end + close.size() - held;
    }
    if (text.size() < close.size()) {
      // Too short to tell: hold its last "]" again.
      size_t keep = 0;
      while (keep < 2 && keep < joined.size() && joined[joined.size() - 1 - keep] == ']') ++keep;
      out_.append(std::string_view(joined).substr(0, joined.size() - keep));
      cdata_tail_ = joined.substr(joined.size() - keep);
      return text.size();
    }
    out_.append(std::string_view(joined).substr(0, held));
  }
  if (const size_t end = text.find(close); end != std::string_view::npos) {
    out_.append(text.substr(0, end));
    in_cdata_ = false;
    return end + close.size();
  }
  size_t keep = 0;
  while (keep < 2 && keep < text.size() && text[text.size() - 1 - keep] == ']') ++keep;
  out_.append(text.substr(0, text.size() - keep));
  cdata_tail_.assign(text.substr(text.size() - keep));
  return text.size();
}

template <typename Out>
void markup_scanner<Out>::scan(std::string_view chunk) {
  size_t p = 0;
  while (p < chunk.size()) {
    if (in_cdata_) {
      p += take_cdata(chunk.substr(p));
      continue;
    }
    if (in_tag_ && tag_.size() < cdata_open.size() && (tag_.empty() ? chunk[p] : tag_[0]) == '!') {
      // A CDATA section is told from other markup by its first eight bytes.
      const std::string_view wanted = cdata_open.substr(tag_.size());
      const std::string_view piece = chunk.substr(p, wanted.size());
      if (wanted.starts_with(piece)) {
        tag_.append(piece);
        p += piece.size();
        if (tag_.size() == cdata_open.size()) {
          tag_.clear();
          in_tag_ = false;
          in_cdata_ = true;
        }
        continue;
      }
    }
    if (in_tag_) {
      const size_t gt = chunk.find('>', p);
      if (gt == std::string_view::npos) {
        tag_.append(chunk.substr(p));
        break;
      }
      tag_.append(chunk.substr(p, gt - p));
      if (!markup_note_ends(tag_)) {
        // Its text is nobody's: only its start and its last bytes are kept.
        tag_ += '>';
        if (tag_.size() > 64) tag_.erase(8, tag_.size() - 10);
        p = gt + 1;
        continue;
      }
      if constexpr (std::is_base_of_v<markup_handler, Out>) {
        out_.tag(tag_);
      } else if (const char ch = tag_output(tag_)) {
        out_.push_back(ch);
      }
      tag_.clear();
      in_tag_ = false;
      p = gt + 1;
    } else {
      const size_t lt = chunk.find('<', p);
      if (lt == std::string_view::npos) {
        take_text(chunk.substr(p), false);
        break;
      }
      take_text(chunk.substr(p, lt - p), true);
      in_tag_ = true;
      p = lt + 1;
    }
  }
}

template <typename Out>
bool markup_scanner<Out>::feed(std::string_view chunk) {
  bool valid = true;
  // Invalid bytes are scanned as U+FFFD, so a caller that keeps the text of a damaged entry keeps
  // what follows them too; one that wants valid markup only discards it on the false.
  const auto scan_checked = [&](std::string_view piece) {
    if (utf8::is_valid(piece)) {
      scan(piece);
    } else {
      valid = false;
      scan(utf8::lossy(piece));
    }
  };
  if (!cut_char_.empty()) {
    const size_t need = sequence_length(uint8_t(cut_char_[0])) - cut_char_.size();
    const size_t take = std::min(need, chunk.size());
    cut_char_.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    if (take < need) return true;  // still cut: wait for more
    scan_checked(cut_char_);
    cut_char_.clear();
  }
  // A character cut by the end of this piece is tested and scanned once the rest arrives, so
  // the text never hands on part of a character.
  size_t lead = chunk.size();
  for (size_t back = 1; back <= 3 && back <= chunk.size(); ++back) {
    if ((uint8_t(chunk[chunk.size() - back]) & 0xC0) != 0x80) {
      lead = chunk.size() - back;
      break;
    }
  }
  if (lead < chunk.size() && sequence_length(uint8_t(chunk[lead])) > chunk.size() - lead) {
    cut_char_.assign(chunk.substr(lead));
    chunk = chunk.substr(0, lead);
  }
  scan_checked(chunk);
  return valid;
}

template <typename Out>
bool markup_scanner<Out>::finish() {
  if (!cut_char_.empty()) return false;  // the markup ends inside a character
  take_text({}, true);
  // A "<" that no ">" closed is text, from the "<" to the end, and so is a CDATA section that
  // never ended.
  if (in_tag_) append_unescaped("<" + tag_, out_);
  if (in_cdata_) out_.append(cdata_tail_);
  in_tag_ = in_cdata_ = false;
  cdata_tail_.clear();
  tag_.clear();
  return true;
}

template class markup_scanner<std::string>;
template class markup_scanner<line_tidier>;
template class markup_scanner<markup_handler>;

xml_tag parse_tag(std::string_view tag) {
  xml_tag out;
  // Declarations, processing instructions and comments name no element.
  if (tag.empty() || tag[0] == '?' || tag[0] == '!') return out;
  if (tag[0] == '/') {
    out.closing = true;
    tag.remove_prefix(1);
  }
  while (!tag.empty() && is_blank(tag.back())) tag.remove_suffix(1);
  if (!out.closing && tag.ends_with('/')) {
    out.empty = true;
    tag.remove_suffix(1);
  }
  size_t end = 0;
  while (end < tag.size() && !is_blank(tag[end])) ++end;
  out.name = tag.substr(0, end);
  out.attributes = tag.substr(end);
  return out;
}

std::string_view xml_tag::local() const {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

// Takes the next attribute off `rest`: its name and its value as written. False at the end or
// at markup that is no attribute.
bool next_attribute(std::string_view& rest, std::string_view& key, std::string_view& value) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  const size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return false;
  key = rest.substr(0, eq);
  while (!key.empty() && is_blank(key.back())) key.remove_suffix(1);
  rest.remove_prefix(eq + 1);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
  const size_t close = rest.find(rest[0], 1);
  if (close == std::string_view::npos) return false;
  value = rest.substr(1, close - 1);
  rest.remove_prefix(close + 1);
  return true;
}

}  // namespace

std::optional<std::string> xml_tag::attribute(std::string_view wanted, bool any_prefix) const {
  std::string_view rest = attributes, key, value;
  while (next_attribute(rest, key, value)) {
    const size_t colon = key.find(':');
    if (any_prefix ? colon != std::string_view::npos && key.substr(colon + 1) == wanted : key == wanted)
      return xml_unescape(value);
  }
  return std::nullopt;
}

namespace {

// The namespaces whose elements the readers look for, with the prefixes their own writers
// bind (transitional and strict Office Open XML, OWPML).
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> known_namespaces{{
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://purl.oclc.org/ooxml/drawingml/main", "a"},
    {"http://schemas.openxmlformats.org/presentationml/2006/main", "p"},
    {"http://purl.oclc.org/ooxml/presentationml/main", "p"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
    {"http://www.hancom.co.kr/hwpml/2011/paragraph", "hp"},
    {"http://www.hancom.co.kr/hwpml/2011/section", "hs"},
}};

std::string_view usual_prefix(std::string_view uri) {
  for (auto [name, prefix] : known_namespaces)
    if (uri == name) return prefix;
  return {};
}

}  // namespace

void namespace_prefixes::declare(std::string_view attributes, size_t depth) {
  std::string_view rest = attributes, key, value;
  while (next_attribute(rest, key, value)) {
    std::string_view prefix;
    if (key.starts_with("xmlns:")) prefix = key.substr(6);
    else if (key != "xmlns") continue;
    const std::string_view usual = usual_prefix(value);
    const auto outer = std::find_if(bindings_.rbegin(), bindings_.rend(), [&](const binding& b) { return b.prefix == prefix; });
    // A binding that renames nothing is kept only to hide an outer one that does.
    if ((!usual.empty() && usual != prefix) || outer != bindings_.rend())
      bindings_.push_back({std::string(prefix), usual, depth});
  }
}

std::string_view namespace_prefixes::rename(std::string_view tag) {
  const bool closing = tag.starts_with('/');
  const std::string_view body = closing ? tag.substr(1) : tag;
  const std::string_view name = body.substr(0, body.find_first_of(" \t\r\n/"));
  const size_t colon = name.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  const auto found = std::find_if(bindings_.rbegin(), bindings_.rend(), [&](const binding& b) { return b.prefix == prefix; });
  if (found == bindings_.rend() || found->usual.empty() || found->usual == prefix) return tag;
  renamed_.assign(closing ? "/" : "");
  renamed_.append(found->usual).append(":").append(body.substr(colon == std::string_view::npos ? 0 : colon + 1));
  return renamed_;
}

std::string_view namespace_prefixes::usual(std::string_view tag) {
  if (tag.empty() || tag[0] == '?' || tag[0] == '!') return tag;
  if (tag[0] == '/') {
    // The element's own declarations still hold for its end tag.
    const std::string_view out = bindings_.empty() ? tag : rename(tag);
    if (depth_ > 0) --depth_;
    while (!bindings_.empty() && bindings_.back().depth > depth_) bindings_.pop_back();
    return out;
  }
  if (tag.find("xmlns") != std::string_view::npos) declare(parse_tag(tag).attributes, depth_ + 1);
  const std::string_view out = bindings_.empty() ? tag : rename(tag);
  std::string_view trimmed = tag;
  while (!trimmed.empty() && is_blank(trimmed.back())) trimmed.remove_suffix(1);
  if (trimmed.ends_with('/')) {
    while (!bindings_.empty() && bindings_.back().depth > depth_) bindings_.pop_back();
  } else {
    ++depth_;
  }
  return out;
}

bool cut_past(std::string& text, size_t stop) {
  if (text.size() <= stop) return false;
  size_t end = stop + 1;
  while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80) ++end;
  text.resize(end);
  return true;
}

void line_tidier::push_back(char c) {
  if (c == '\n') {
    if (!full_) end_line();
  } else {
    append(std::string_view(&c, 1));
  }
}

void line_tidier::write(std::string_view bytes) {
  if (full_) return;
  out_.append(bytes);
  full_ = cut_past(out_, stop_);
}

void line_tidier::end_line() {
  held_.clear();
  if (!(line_blank_ && last_blank_)) write("\n");
  last_blank_ = line_blank_;
  line_blank_ = true;
  line_open_ = false;
}

void line_tidier::append(std::string_view text) {
  while (!text.empty() && !full_) {
    const size_t nl = text.find('\n');
    const std::string_view part = text.substr(0, nl);
    if (!part.empty()) {
      line_open_ = true;
      // Only the end of the part is looked at: its white space is held back until more text
      // follows on the line. Pieces never split a character, so this trims as the whole line would.
      const auto last = uint8_t(part.back());
      const std::string_view kept = last > ' ' && last < 0x80 ? part : utf8::trim_end(part);
      if (kept.empty()) {
        held_.append(part);
      } else {
        if (!held_.empty()) write(held_);
        write(kept);
        held_.assign(part.substr(kept.size()));
        line_blank_ = false;
      }
    }
    if (nl == std::string_view::npos) break;
    end_line();
    text.remove_prefix(nl + 1);
  }
}

void line_tidier::finish() {
  if (line_open_ && !full_) end_line();
}

void tidy_lines(std::string_view text, std::string& out) {
  line_tidier tidy(out);
  tidy.append(text);
  tidy.finish();
}

}  // namespace corvane::attach
