/*
 * Turns attached files into JSON content blocks for the model. The file extension picks a row that
 * says how to read the file and how big it may be: images and PDFs are embedded as Base64,
 * document formats are reduced to their text, and whatever has no row is tried as plain text.
 * Failures travel back as message texts instead of exceptions, and one file's failure does not
 * stop the others.
 */
#include "attach/attach.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fmt/format.h>

#include "attach/file_read.hpp"
#include "attach/hwp_text.hpp"
#include "attach/package_text.hpp"
#include "attach/text_codec.hpp"
#include "base/utf8.hpp"

namespace corvane {
namespace {

using namespace attach;

// The size is written out in the message, so it has to be changed together with `text_file_limit`.
constexpr std::string_view not_text = "글 파일이 아니거나 너무 커요(200KB 초과)";

enum class source { image, pdf, package, hwp };

struct kind_row {
  std::string_view ext;
  source from;
  uint64_t limit;
  std::string_view media_type;  // images and PDF
};

// Extensions are lower case without the dot, as file_extension returns them. Keep the array size
// equal to the number of rows: a spare row would have an empty extension and match files that have
// none.
constexpr std::array<kind_row, 10> kinds{{
    {"png", source::image, image_limit, "image/png"},
    {"jpg", source::image, image_limit, "image/jpeg"},
    {"jpeg", source::image, image_limit, "image/jpeg"},
    {"gif", source::image, image_limit, "image/gif"},
    {"webp", source::image, image_limit, "image/webp"},
    {"pdf", source::pdf, pdf_limit, "application/pdf"},
    {"docx", source::package, package_limit, {}},
    {"pptx", source::package, package_limit, {}},
    {"xlsx", source::package, package_limit, {}},
    {"hwpx", source::package, package_limit, {}},
}};
constexpr kind_row hwp_row{"hwp", source::hwp, package_limit, {}};

// Document formats that are not read: a file of one of them is refused for what it is, not as
// a text file that is too big.
struct unread_format {
  std::string_view ext;
  std::string_view family;
  // Each value is an extension that has a row in `kinds`, so a file saved as advised can be read.
  std::string_view save_as;
};
// Consulted only once reading as text has failed, so a plain-text file named notes.doc is still
// read.
constexpr std::array<unread_format, 7> unread_formats{{
    {"odt", "OpenDocument", "docx"},
    {"ods", "OpenDocument", "xlsx"},
    {"odp", "OpenDocument", "pptx"},
    {"odg", "OpenDocument", "pdf"},
    {"doc", "예전 워드", "docx"},
    {"xls", "예전 엑셀", "xlsx"},
    {"ppt", "예전 파워포인트", "pptx"},
}};

// The refusal of a file that is not plain text (or too big for one).
std::string not_text_refusal(std::string_view path) {
  const std::string ext = file_extension(path);
  for (const auto& format : unread_formats)
    if (format.ext == ext)
      return fmt::format("{} 파일(.{})은 읽지 못해요. {}로 저장한 파일을 주면 읽을 수 있어요", format.family,
                         format.ext, format.save_as);
  return std::string(not_text);
}

// Null means no special reader, and the caller falls back to plain text. The pointer refers to
// static tables and stays valid.
const kind_row* find_kind(std::string_view ext) {
  if (ext == hwp_row.ext) return &hwp_row;
  const auto it = std::find_if(kinds.begin(), kinds.end(), [&](auto& k) { return k.ext == ext; });
  return it == kinds.end() ? nullptr : &*it;
}

// The path's components as the file name sees them: empty and "." components dropped.
std::string_view last_component(std::string_view path) {
  std::string_view last;
  size_t pos = 0;
  // `<=` together with `slash + 1` ends the loop just after the last component. "/a/b/./" gives
  // "b".
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") last = part;
    pos = slash + 1;
  }
  // ".." names a folder relative to another, not a file, so it counts as no name.
  return last == ".." ? std::string_view{} : last;
}

nlohmann::json base64_source(std::string_view media_type, std::string data) {
  return {{"type", "base64"}, {"media_type", media_type}, {"data", std::move(data)}};
}

// Only the file's text is truncated, so the heading line with its name stays whole.
nlohmann::json text_block(std::string_view name, std::string text) {
  return {{"type", "text"},
          {"text", fmt::format("[붙인 파일: {}]\n{}", name, truncate_text(std::move(text)))}};
}

}  // namespace

std::string display_name(std::string_view path) {
  const std::string_view last = last_component(path);
  // The name ends up in JSON, and nlohmann's dump throws on invalid UTF-8 by default.
  return utf8::lossy(last.empty() ? path : last);
}

std::string file_extension(std::string_view path) {
  const std::string_view name = last_component(path);
  const size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz", while "notes." passes this test and gives an empty text after its dot.
  if (name.empty() || dot == std::string_view::npos || dot == 0) return {};
  // ASCII lower-casing is enough here: the only non-ASCII character whose full lower-case
  // mapping is one ASCII letter is KELVIN SIGN, and no recognised extension holds a "k".
  return utf8::ascii_lower(utf8::lossy(name.substr(dot + 1)));
}

std::expected<std::string, std::string> read_text_file(std::string_view path) {
  // c_str() would end at the NUL, and stat would then look at a different path from the one given.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(open_error_text(EINVAL));
  struct stat st{};
  if (::stat(std::string(path).c_str(), &st) != 0) return std::unexpected(open_error_text(errno));
  // Folders, pipes and devices stop here, before read_bounded is called; stat follows links, so a
  // link to a regular file passes.
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(not_text));
  if (uint64_t(st.st_size) > text_file_limit) return std::unexpected(not_text_refusal(path));

  // The limit is applied again because the file may have grown since stat.
  auto bytes = read_bounded(path, text_file_limit);
  if (!bytes) {
    const read_error e = bytes.error();
    // Only these two faults are worded from the system's error number.
    if (e.fault == read_fault::open || e.fault == read_fault::read)
      return std::unexpected(read_error_text(e.err));
    if (e.fault == read_fault::too_big) return std::unexpected(not_text_refusal(path));
    return std::unexpected(std::string(not_text));
  }
  auto text = decode_text_bytes(*bytes);
  // A NUL in the bytes leads here, which is where a binary .doc gets the message naming its
  // format.
  if (!text) return std::unexpected(not_text_refusal(path));
  return std::move(*text);
}

std::optional<std::string> decode_text_bytes(std::string_view data) {
  // Must come before the NUL test: in UTF-16 the letter A is 41 00, so ordinary text would be
  // refused.
  if (data.starts_with("\xFF\xFE")) return utf16le_lossy(data.substr(2));
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  if (data.find('\0') != std::string_view::npos) return std::nullopt;
  return utf8::lossy(data);
}

std::expected<nlohmann::json, std::string> read_attachment(std::string_view path) {
  const std::string name = display_name(path);
  const kind_row* kind = find_kind(file_extension(path));
  if (!kind) {
    auto text = read_text_file(path);
    if (!text) return std::unexpected(std::move(text.error()));
    return text_block(name, std::move(*text));
  }
  // For packages and hwp this is the one place here that applies the row's limit, as their readers
  // are not given it.
  if (auto ok = check_file(path, kind->limit); !ok) return std::unexpected(std::move(ok.error()));

  switch (kind->from) {
    case source::image:
    case source::pdf: {
      auto data = file_base64(path, kind->limit);
      if (!data) return std::unexpected(std::move(data.error()));
      nlohmann::json block{{"type", kind->from == source::pdf ? "document" : "image"},
                           {"source", base64_source(kind->media_type, std::move(*data))}};
      // An image block carries no name; text blocks have theirs in the heading line.
      if (kind->from == source::pdf) block["title"] = name;
      return block;
    }
    case source::package:
    case source::hwp: {
      // The extension tells package_text which of the package formats to expect.
      auto text = kind->from == source::hwp ? hwp_text(path) : package_text(path, kind->ext);
      if (!text) return std::unexpected(std::move(text.error()));
      return text_block(name, std::move(*text));
    }
  }
  return std::unexpected(std::string(not_text));  // unreachable: every source is handled
}

std::pair<std::vector<nlohmann::json>, std::vector<std::string>> read_attachments(
    std::span<const std::string> paths) {
  std::pair<std::vector<nlohmann::json>, std::vector<std::string>> result;
  // References into `result`, so filling them fills the returned pair.
  auto& [blocks, errors] = result;
  // The two lists do not line up by index: three files with the second failing give two blocks and
  // one error line.
  for (const auto& path : paths) {
    auto block = read_attachment(path);
    if (block)
      blocks.push_back(std::move(*block));
    else
      errors.push_back(fmt::format("{}: {}", display_name(path), block.error()));
  }
  return result;
}

}  // namespace corvane
