#include "attach/package_text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>
#include <unistd.h>
#include <zlib.h>

#include "attach/body_reader.hpp"
#include "attach/file_read.hpp"
#include "attach/package_parts.hpp"
#include "attach/sheet_text.hpp"
#include "attach/xml_text.hpp"
#include "base/utf8.hpp"
#include "platform/late/zip.hpp"

namespace corvane::attach {
namespace {

constexpr std::string_view not_a_package = "오피스 파일 모양이 아니에요";
constexpr std::string_view no_text = "안에서 글을 찾지 못했어요";
// A part that inflates past the cap is read up to it; one that gave no text by then is not
// said to hold none.
constexpr std::string_view too_large_note = "…(압축을 풀면 너무 커서 여기까지만 읽었어요)";
constexpr std::string_view too_large = "압축을 풀면 너무 커서 읽지 못했어요";
// A damaged part is read up to the damage, or, when only its check fails, whole.
constexpr std::string_view damaged_note = "…(파일이 손상돼서 여기까지만 읽었어요)";
constexpr std::string_view altered_note = "…(파일이 손상돼서 글 일부가 틀렸을 수 있어요)";
constexpr std::string_view damaged = "파일이 손상돼서 읽지 못했어요";
constexpr std::string_view no_zip_library = "오피스 파일을 여는 라이브러리(libzip)를 불러오지 못했어요";
// libzip takes an empty input for an empty archive; a ZIP file holds at least its 22-byte end
// record.
constexpr size_t end_record_size = 22;

// Why an archive would not open. A file that begins as a ZIP archive does (its first entry's
// header), or whose directory the archive library found but could not follow, is a package
// that broke, cut short or with a wrong directory: not a file of another kind.
std::string open_failure(int zip_error, std::string_view head) {
  const bool zip_start = head.starts_with(std::string_view("PK\x03\x04", 4));
  return std::string(zip_error == ZIP_ER_NOZIP && !zip_start ? not_a_package : damaged);
}

// libzip is bound on first use; every call below comes after package_text_from checked that it
// loaded.
const platform::zip_library& lz() { return *platform::libzip(); }

enum class package_kind { docx, pptx, hwpx, xlsx };

package_kind kind_of(std::string_view ext) {
  if (ext == "docx") return package_kind::docx;
  if (ext == "pptx") return package_kind::pptx;
  if (ext == "hwpx") return package_kind::hwpx;
  return package_kind::xlsx;
}

uint32_t numbered_order(std::string_view name, std::string_view prefix) {
  while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  while (name.ends_with(".xml")) name.remove_suffix(4);
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return 0;
  uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + uint64_t(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(value);
}

bool has_shape(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && name.ends_with(".xml");
}

// Names that a numbered prefix and ".xml" frame, in the order of their numbers.
std::vector<std::string> numbered_entries(const std::vector<std::string>& names, std::string_view prefix,
                                          uint32_t (*order)(std::string_view)) {
  std::vector<std::string> picked;
  for (const auto& n : names)
    if (has_shape(n, prefix)) picked.push_back(n);
  std::stable_sort(picked.begin(), picked.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
  return picked;
}

struct archive_closer {
  void operator()(zip_t* za) const { lz().zip_discard(za); }
};
struct entry_closer {
  void operator()(zip_file_t* f) const { lz().zip_fclose(f); }
};
using archive_ptr = std::unique_ptr<zip_t, archive_closer>;

enum class entry_read {
  failed,     // missing or unreadable: its text is to be discarded
  whole,      // read to its end, every test passed
  stopped,    // the reader had enough: the rest was neither inflated nor tested
  too_large,  // inflates past the cap: read up to it, the rest neither inflated nor tested
  damaged,    // the data breaks off or cannot be inflated past a point: read up to it
  altered,    // read to its end, but it fails its CRC or size test: somewhere a byte is wrong
};

// An open archive and what the readers take from it, one entry at a time.
class package {
 public:
  package(archive_ptr za, inflate_caps caps) : za_(std::move(za)), budget_(caps.total), entry_cap_(caps.entry) {
    const zip_int64_t count = lz().zip_get_num_entries(za_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = lz().zip_get_name(za_.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
      if (!name) continue;
      names_.emplace_back(name);
      first_index_.try_emplace(names_.back(), zip_uint64_t(i));  // lookup by exact name
    }
    inflater_ready_ = inflateInit2(&inflater_, -MAX_WBITS) == Z_OK;
  }
  ~package() {
    if (inflater_ready_) inflateEnd(&inflater_);
  }
  package(const package&) = delete;
  package& operator=(const package&) = delete;
  const std::vector<std::string>& names() const { return names_; }
  bool has(const std::string& name) const { return first_index_.contains(name); }
  bool spent() const { return budget_ == 0; }

  // Scans one entry piece by piece into `handler`. Failed when the entry is missing, encrypted,
  // packed with another method, or (though intact) not UTF-8; a damaged entry gives the text
  // read before the damage.
  entry_read scan(const std::string& name, markup_handler& handler);

 private:
  enum class piece_end { more, last, broken };
  struct piece {
    size_t size = 0;
    piece_end end = piece_end::more;
  };
  // The next inflated piece of the open entry into buffer_.
  piece next_piece(zip_file_t* file, bool deflated);

  archive_ptr za_;
  uint64_t budget_;  // what the file may still inflate
  uint64_t entry_cap_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, zip_uint64_t> first_index_;
  std::vector<char> buffer_ = std::vector<char>(256 * 1024);  // one piece of inflated markup
  // The entries are inflated here, not by the archive library: it tests the CRC only once an
  // entry is whole, and at damage in the deflate data it drops what the last call inflated
  // before it. Inflated here, every byte before the damage reaches the reader.
  std::vector<char> packed_ = std::vector<char>(64 * 1024);
  z_stream inflater_{};
  bool inflater_ready_ = false;
  bool packed_end_ = false;  // the entry's packed data is all read
};

package::piece package::next_piece(zip_file_t* file, bool deflated) {
  if (!deflated) {
    const zip_int64_t n = lz().zip_fread(file, buffer_.data(), buffer_.size());
    // The library still tests a stored entry's CRC once it is read whole; the reader's own
    // test says the same.
    if (n < 0) return {0, lz().zip_file_get_error(file)->zip_err == ZIP_ER_CRC ? piece_end::last : piece_end::broken};
    return {size_t(n), n == 0 ? piece_end::last : piece_end::more};
  }
  inflater_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
  inflater_.avail_out = uInt(buffer_.size());
  for (;;) {
    if (inflater_.avail_in == 0 && !packed_end_) {
      const zip_int64_t n = lz().zip_fread(file, packed_.data(), packed_.size());
      if (n < 0) return {buffer_.size() - inflater_.avail_out, piece_end::broken};
      packed_end_ = n == 0;
      inflater_.next_in = reinterpret_cast<Bytef*>(packed_.data());
      inflater_.avail_in = uInt(n);
    }
    const int rc = inflate(&inflater_, Z_NO_FLUSH);
    const size_t got = buffer_.size() - inflater_.avail_out;
    if (rc == Z_STREAM_END) return {got, piece_end::last};
    if (rc != Z_OK && rc != Z_BUF_ERROR) return {got, piece_end::broken};
    if (inflater_.avail_out == 0) return {got, piece_end::more};
    // No progress with room to write: the data ends early, or more of it is to be read.
    if (rc == Z_BUF_ERROR && (inflater_.avail_in > 0 || packed_end_)) return {got, piece_end::broken};
  }
}

entry_read package::scan(const std::string& name, markup_handler& handler) {
  const auto found = first_index_.find(name);
  if (found == first_index_.end()) return entry_read::failed;
  const zip_uint64_t index = found->second;
  zip_stat_t st;
  lz().zip_stat_init(&st);
  if (lz().zip_stat_index(za_.get(), index, 0, &st) != 0) return entry_read::failed;
  constexpr auto needed = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & needed) != needed) return entry_read::failed;
  if (st.encryption_method != ZIP_EM_NONE) return entry_read::failed;
  if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) return entry_read::failed;
  const bool deflated = st.comp_method == ZIP_CM_DEFLATE;
  if (deflated && (!inflater_ready_ || inflateReset(&inflater_) != Z_OK)) return entry_read::failed;
  inflater_.avail_in = 0;
  packed_end_ = false;
  // A declared size past the cap is no refusal yet: the reader may have enough long before.
  const uint64_t cap = std::min(entry_cap_, budget_);

  std::unique_ptr<zip_file_t, entry_closer> file(lz().zip_fopen_index(za_.get(), index, ZIP_FL_COMPRESSED));
  if (!file) return entry_read::failed;
  markup_scanner<markup_handler> scanner(handler);
  uint64_t got = 0;
  uLong crc = crc32(0, nullptr, 0);
  bool valid = true;  // all UTF-8 so far
  entry_read result = entry_read::whole;
  for (;;) {
    const piece p = next_piece(file.get(), deflated);
    // The declared size is never trusted: the count of inflated bytes is what is capped. The
    // markup is read up to the cap and no further.
    const uint64_t room = cap - got;
    const bool over = uint64_t(p.size) > room;
    const size_t size = over ? size_t(room) : p.size;
    got += size;
    if (size > 0) {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer_.data()), uInt(size));
      // Once the reader has enough, the rest of an entry that was not UTF-8 is still inflated
      // and tested: damage would explain the bytes, while an intact entry is in another encoding.
      if (!handler.done()) valid = scanner.feed(std::string_view(buffer_.data(), size)) && valid;
    }
    if (handler.done() && valid) {
      result = entry_read::stopped;
      break;
    }
    if (over) {
      result = entry_read::too_large;
      break;
    }
    if (p.end == piece_end::broken) {
      result = entry_read::damaged;
      break;
    }
    if (p.end == piece_end::last) break;
  }
  budget_ -= std::min(got + (result == entry_read::too_large ? 1 : 0), budget_);
  if (result == entry_read::whole) {
    // The CRC of what was inflated settles it: a directory that gives a wrong size alone
    // changes no byte of the text. Only without a CRC does the size have to do.
    const bool crc_known = st.valid & ZIP_STAT_CRC;
    const bool crc_ok = !crc_known || st.crc == crc;
    const bool size_ok = crc_known || !(st.valid & ZIP_STAT_SIZE) || st.size == got;
    if (!crc_ok || !size_ok) result = entry_read::altered;
    else if (!valid) return entry_read::failed;
    // The markup ran to its end: a last text or a "<" that nothing closed is still text.
    if (!scanner.finish()) return result == entry_read::altered ? result : entry_read::failed;
  }
  if (!valid && result != entry_read::damaged && result != entry_read::altered) return entry_read::failed;
  return result;
}

// What read_bodies met besides text.
struct bodies_read {
  bool too_large = false;  // an entry inflated past the cap
  bool damaged = false;    // an entry was damaged
};

// Reads the body entries in turn, each through the reader `make(tidy, count)` gives (`count`
// from 1, advanced for every entry, also for one that is skipped), into `out`. The text goes
// into `out` as it is scanned and tidied, and stops at package_output_stop: a large document
// costs what its first part costs. An entry that fails is taken out again; one that inflates
// past the cap or is damaged keeps what was read of it, and a note says why it ends there.
template <typename Make>
bodies_read read_bodies(package& pkg, const std::vector<std::string>& entries, std::string& out, Make&& make) {
  bodies_read met;
  for (size_t i = 0; i < entries.size() && !pkg.spent(); ++i) {
    if (!pkg.has(entries[i])) continue;
    const size_t before = out.size();
    line_tidier tidy(out, package_output_stop);
    auto reader = make(tidy, i + 1);
    const entry_read read = pkg.scan(entries[i], reader);
    if (read == entry_read::failed) {
      out.resize(before);
      continue;
    }
    if (read == entry_read::stopped) break;
    reader.finish();
    const std::string_view note = read == entry_read::too_large ? too_large_note
                                  : read == entry_read::damaged ? damaged_note
                                                                : std::string_view();
    if (!note.empty()) out.append(note).push_back('\n');
    // Text that may be wrong anywhere is said to be before it is read, after a slide's or
    // sheet's header.
    if (read == entry_read::altered) out.insert(reader.text_start(), std::string(altered_note) + '\n');
    met.too_large = met.too_large || read == entry_read::too_large;
    met.damaged = met.damaged || read == entry_read::damaged || read == entry_read::altered;
    out += '\n';
    if (cut_past(out, package_output_stop)) break;
  }
  return met;
}

// A part's relationships entry ("ppt/_rels/presentation.xml.rels" for "ppt/presentation.xml").
relationships_reader relationships_of(package& pkg, std::string_view part) {
  const size_t slash = part.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash);
  const std::string_view file = part.substr(slash + 1);
  relationships_reader rels(folder);
  pkg.scan(fmt::format("{}{}_rels/{}.rels", folder, folder.empty() ? "" : "/", file), rels);
  return rels;
}

// The part a relationship of type `kind` names, or the one its writers usually use.
std::string part_or(const relationships_reader& rels, std::string_view kind, std::string_view usual) {
  auto part = rels.part_of_type(kind);
  return part.empty() ? std::string(usual) : part;
}

// Slides in the order they are shown: the presentation's slide list, or, without one, the
// slide entries by their numbers.
std::vector<std::string> slide_entries(package& pkg) {
  slide_list_reader list;
  if (pkg.scan("ppt/presentation.xml", list) == entry_read::whole && !list.ids.empty()) {
    const auto rels = relationships_of(pkg, "ppt/presentation.xml");
    std::vector<std::string> entries;
    for (const auto& id : list.ids) {
      const auto rel = rels.by_id().find(id);
      entries.push_back(rel == rels.by_id().end() ? std::string() : rel->second.part);
    }
    return entries;
  }
  return numbered_entries(pkg.names(), "ppt/slides/slide", slide_order);
}

bodies_read read_workbook(package& pkg, std::string& out) {
  workbook_reader book;
  std::vector<std::string> entries;
  std::vector<sheet_ref> sheets;
  const auto rels = relationships_of(pkg, "xl/workbook.xml");
  if (pkg.scan("xl/workbook.xml", book) == entry_read::whole && !book.sheets.empty()) {
    for (auto& sheet : book.sheets) {
      const auto rel = rels.by_id().find(sheet.rel_id);
      entries.push_back(rel == rels.by_id().end() ? std::string() : rel->second.part);
      sheets.push_back(std::move(sheet));
    }
  } else {
    // No sheet list to go by: the worksheet entries by their numbers, named after their files.
    entries = numbered_entries(pkg.names(), "xl/worksheets/sheet", [](std::string_view name) {
      return numbered_order(name, "xl/worksheets/sheet");
    });
    for (const auto& entry : entries) {
      const std::string_view file = std::string_view(entry).substr(entry.rfind('/') + 1);
      // An entry's name is whatever bytes the archive holds, not always UTF-8.
      sheets.push_back({utf8::lossy(file.substr(0, file.size() - 4)), "", false});
    }
  }
  styles_reader styles;
  pkg.scan(part_or(rels, "styles", "xl/styles.xml"), styles);
  const auto formats = styles.formats();
  shared_strings_reader strings;
  const entry_read strings_read = pkg.scan(part_or(rels, "sharedStrings", "xl/sharedStrings.xml"), strings);
  if (strings_read == entry_read::too_large) strings.broke_off(shared_strings::loss::too_large);
  if (strings_read == entry_read::damaged) strings.broke_off(shared_strings::loss::damaged);
  // The strings of every sheet may be wrong anywhere: said before the first sheet.
  if (strings_read == entry_read::altered) out.append(altered_note).push_back('\n');
  return read_bodies(pkg, entries, out, [&](line_tidier& tidy, size_t count) {
    const sheet_ref& sheet = sheets[count - 1];
    return sheet_reader(tidy, {.name = sheet.name, .hidden = sheet.hidden, .strings = &strings.strings,
                               .formats = &formats, .date1904 = book.date1904});
  });
}

std::expected<std::string, std::string> read_package(package& pkg, package_kind kind) {
  std::string out;
  bodies_read met;
  switch (kind) {
    case package_kind::docx: {
      // The styles say what they hide; a document without them hides only by its runs.
      word_styles_reader styles_part;
      pkg.scan(part_or(relationships_of(pkg, "word/document.xml"), "styles", "word/styles.xml"), styles_part);
      const word_styles styles = styles_part.styles();
      met = read_bodies(pkg, {"word/document.xml"}, out, [&](line_tidier& tidy, size_t) {
        return body_reader(tidy, body_kind::word, 0, &styles);
      });
      break;
    }
    case package_kind::pptx:
      met = read_bodies(pkg, slide_entries(pkg), out, [](line_tidier& tidy, size_t count) {
        return body_reader(tidy, body_kind::slide, count);
      });
      break;
    case package_kind::hwpx:
      met = read_bodies(pkg, numbered_entries(pkg.names(), "Contents/section", section_order), out,
                        [](line_tidier& tidy, size_t) { return body_reader(tidy, body_kind::hangul); });
      break;
    case package_kind::xlsx:
      met = read_workbook(pkg, out);
      break;
  }
  if (met.too_large || met.damaged) {
    // Nothing but the notes: the parts could not be read at all, which is not to say they hold
    // no text.
    std::string rest = out;
    for (const std::string_view note : {too_large_note, damaged_note, altered_note})
      for (size_t at; (at = rest.find(note)) != std::string::npos;) rest.erase(at, note.size());
    if (utf8::is_blank(rest)) return std::unexpected(std::string(met.damaged ? damaged : too_large));
  }
  if (utf8::is_blank(out)) return std::unexpected(std::string(no_text));
  return out;
}

}  // namespace

uint32_t slide_order(std::string_view name) { return numbered_order(name, "ppt/slides/slide"); }
uint32_t section_order(std::string_view name) { return numbered_order(name, "Contents/section"); }

std::expected<std::string, std::string> package_text_from(std::string_view bytes,
                                                          std::string_view ext,
                                                          inflate_caps caps) {
  if (bytes.size() < end_record_size) return std::unexpected(open_failure(ZIP_ER_NOZIP, bytes));
  if (!platform::libzip()) return std::unexpected(std::string(no_zip_library));
  zip_error_t error;
  lz().zip_error_init(&error);
  zip_source_t* source = lz().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  lz().zip_error_fini(&error);
  if (!source) return std::unexpected(std::string(not_a_package));
  lz().zip_error_init(&error);
  archive_ptr za(lz().zip_open_from_source(source, ZIP_RDONLY, &error));
  const int open_error = error.zip_err;
  lz().zip_error_fini(&error);
  if (!za) {
    lz().zip_source_free(source);
    return std::unexpected(open_failure(open_error, bytes));
  }
  package pkg(std::move(za), caps);
  return read_package(pkg, kind_of(ext));
}

std::expected<std::string, std::string> package_text(std::string_view path, std::string_view ext) {
  // The archive is read from the file where its directory and entries lie: a large document
  // would otherwise be copied whole into memory first, though only the start of its body is
  // read.
  auto file = open_bounded(path, package_limit);
  if (!file) return std::unexpected(read_error_message(file.error(), package_limit));
  char head[4] = {};
  const ssize_t head_size = ::pread(file->fd.get(), head, sizeof head, 0);
  const std::string_view head_bytes(head, head_size > 0 ? size_t(head_size) : 0);
  if (file->size < end_record_size) return std::unexpected(open_failure(ZIP_ER_NOZIP, head_bytes));
  if (!platform::libzip()) return std::unexpected(std::string(no_zip_library));
  int error = 0;
  archive_ptr za(lz().zip_fdopen(file->fd.get(), ZIP_RDONLY, &error));
  if (!za) return std::unexpected(open_failure(error, head_bytes));
  file->fd.release();  // the archive closes it
  package pkg(std::move(za), inflate_caps{});
  return read_package(pkg, kind_of(ext));
}

}  // namespace corvane::attach
