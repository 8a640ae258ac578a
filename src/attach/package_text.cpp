#include "attach/package_text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "attach/file_read.hpp"
#include "base/utf8.hpp"
#include "attach/xml_text.hpp"
#include "platform/late/zip.hpp"

namespace corvane::attach {
namespace {

constexpr std::string_view not_a_package = "오피스 파일 모양이 아니에요";
constexpr std::string_view no_text = "안에서 글을 찾지 못했어요";
constexpr std::string_view no_zip_library = "오피스 파일을 여는 라이브러리(libzip)를 불러오지 못했어요";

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

// The entries to read, in reading order, from the central directory's names.
std::vector<std::string> select_entries(const std::vector<std::string>& names, package_kind kind) {
  std::vector<std::string> picked;
  const auto pick_numbered = [&](std::string_view prefix, auto order) {
    for (const auto& n : names)
      if (has_shape(n, prefix)) picked.push_back(n);
    std::stable_sort(picked.begin(), picked.end(),
                     [&](const auto& a, const auto& b) { return order(a) < order(b); });
  };
  switch (kind) {
    case package_kind::docx:
      picked.emplace_back("word/document.xml");
      break;
    case package_kind::pptx:
      pick_numbered("ppt/slides/slide", slide_order);
      break;
    case package_kind::hwpx:
      pick_numbered("Contents/section", section_order);
      break;
    case package_kind::xlsx:
      picked.emplace_back("xl/sharedStrings.xml");
      for (const auto& n : names)
        if (has_shape(n, "xl/worksheets/sheet")) picked.push_back(n);
      std::sort(picked.begin() + 1, picked.end());
      break;
  }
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
  failed,   // its text is to be discarded
  whole,    // read to its end, every test passed
  stopped,  // the text reached the output stop: the rest was neither inflated nor tested
};

// Reads one entry piece by piece into `scanner`, which writes through `tidy`. Failed when the
// entry is encrypted, packed with another method, damaged, fails its CRC, inflates past the caps,
// or is not UTF-8 in what was read. `budget` is what the file may still inflate.
entry_read scan_entry(zip_t* za, zip_uint64_t index, uint64_t entry_cap, uint64_t& budget,
                      std::vector<char>& buffer, markup_scanner<line_tidier>& scanner,
                      const line_tidier& tidy) {
  zip_stat_t st;
  lz().zip_stat_init(&st);
  if (lz().zip_stat_index(za, index, 0, &st) != 0) return entry_read::failed;
  constexpr auto needed = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & needed) != needed) return entry_read::failed;
  if (st.encryption_method != ZIP_EM_NONE) return entry_read::failed;
  if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) return entry_read::failed;
  const uint64_t cap = std::min(entry_cap, budget);
  // A declared size past the cap can only end in a refusal: the entry either inflates past the
  // cap or to another size than it declares. It is refused before inflating, charged as reading
  // it would have been.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > cap) {
    budget -= std::min(cap + 1, budget);
    return entry_read::failed;
  }

  // libzip tests the CRC-32 when a whole entry has been read: a mismatch fails the last read.
  std::unique_ptr<zip_file_t, entry_closer> file(lz().zip_fopen_index(za, index, 0));
  if (!file) return entry_read::failed;
  uint64_t got = 0;
  entry_read result = entry_read::whole;
  for (;;) {
    const zip_int64_t n = lz().zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return entry_read::failed;  // inflate error or CRC mismatch
    if (n == 0) break;
    got += uint64_t(n);
    // The declared size is never trusted: the count of inflated bytes is what is capped.
    if (got > cap || !scanner.feed(std::string_view(buffer.data(), size_t(n)))) {
      result = entry_read::failed;
      break;
    }
    if (tidy.full()) {
      result = entry_read::stopped;
      break;
    }
  }
  budget -= std::min(got, budget);
  if (result != entry_read::whole) return result;
  if ((st.valid & ZIP_STAT_SIZE) && st.size != got) return entry_read::failed;
  return scanner.finish() ? entry_read::whole : entry_read::failed;
}

}  // namespace

uint32_t slide_order(std::string_view name) { return numbered_order(name, "ppt/slides/slide"); }
uint32_t section_order(std::string_view name) { return numbered_order(name, "Contents/section"); }

std::expected<std::string, std::string> package_text_from(std::string_view bytes,
                                                          std::string_view ext,
                                                          inflate_caps caps) {
  // libzip takes an empty input for an empty archive; a ZIP file holds at least its
  // 22-byte end record.
  constexpr size_t end_record_size = 22;
  if (bytes.size() < end_record_size) return std::unexpected(std::string(not_a_package));
  if (!platform::libzip()) return std::unexpected(std::string(no_zip_library));
  zip_error_t error;
  lz().zip_error_init(&error);
  zip_source_t* source = lz().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  lz().zip_error_fini(&error);
  if (!source) return std::unexpected(std::string(not_a_package));
  lz().zip_error_init(&error);
  archive_ptr za(lz().zip_open_from_source(source, ZIP_RDONLY, &error));
  lz().zip_error_fini(&error);
  if (!za) {
    lz().zip_source_free(source);
    return std::unexpected(std::string(not_a_package));
  }

  const zip_int64_t count = lz().zip_get_num_entries(za.get(), 0);
  std::vector<std::string> names;
  std::unordered_map<std::string, zip_uint64_t> first_index;  // lookup by exact name
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = lz().zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    names.emplace_back(name);
    first_index.try_emplace(names.back(), zip_uint64_t(i));
  }

  const package_kind kind = kind_of(ext);
  const auto entries = select_entries(names, kind);
  uint64_t budget = caps.total;
  std::string out;
  std::vector<char> buffer(256 * 1024);  // one piece of inflated markup at a time
  // The text goes into `out` as it is scanned and tidied, and stops at package_output_stop: a
  // large document costs what its first part costs. An entry that fails is taken out again.
  for (size_t i = 0; i < entries.size() && budget > 0; ++i) {
    const auto found = first_index.find(entries[i]);
    if (found == first_index.end()) continue;
    const size_t before = out.size();
    if (kind == package_kind::pptx) out += fmt::format("\n[슬라이드 {}]\n", i + 1);
    line_tidier tidy(out, package_output_stop);
    markup_scanner scanner(tidy);
    const entry_read read = scan_entry(za.get(), found->second, caps.entry, budget, buffer, scanner, tidy);
    if (read == entry_read::failed) {
      out.resize(before);
      continue;
    }
    if (read == entry_read::stopped) break;
    tidy.finish();
    out += '\n';
    if (cut_past(out, package_output_stop)) break;
  }
  if (utf8::is_blank(out)) return std::unexpected(std::string(no_text));
  return out;
}

std::expected<std::string, std::string> package_text(std::string_view path, std::string_view ext) {
  auto bytes = read_whole(path, package_limit);
  if (!bytes) return std::unexpected(bytes.error());
  return package_text_from(*bytes, ext);
}

}  // namespace corvane::attach
