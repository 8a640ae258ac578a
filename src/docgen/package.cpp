/*
 * Reads entries out of a zip template held in memory and builds a changed copy of it, through
 * libzip loaded at run time. template_entry and repack_template both begin with open_package,
 * which reports a library that did not load before other calls rely on it. repack_template lists
 * the template's entries, hands their old or replaced bytes to package_writer, and gets the
 * finished archive back as a string whose entries carry one fixed time. set_core_title is plain
 * text work on an extracted part. Failures travel up as text.
 */
#include "docgen/package.hpp"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <memory>

#include "base/utf8.hpp"
#include "docgen/markdown.hpp"
#include "platform/late/zip.hpp"

namespace corvane::docgen {
namespace {

// Far above any template entry; the templates are ours, but a cap costs nothing.
constexpr zip_uint64_t entry_cap = zip_uint64_t(64) << 20;

constexpr std::string_view no_zip_library = "서식을 여는 라이브러리(libzip)를 불러오지 못했어요";

// libzip is bound on first use; every call below comes after open_package checked that it loaded.
const platform::zip_library& lz() { return *platform::libzip(); }

struct archive_closer {
  void operator()(zip_t* za) const { lz().zip_discard(za); }
};
using archive_ptr = std::unique_ptr<zip_t, archive_closer>;

struct file_closer {
  void operator()(zip_file_t* f) const { lz().zip_fclose(f); }
};

std::string error_text(zip_error_t* error) { return lz().zip_error_strerror(error); }
std::string archive_error(zip_t* za) { return lz().zip_error_strerror(lz().zip_get_error(za)); }

std::expected<archive_ptr, std::string> open_package(TemplatePackage package) {
  if (!platform::libzip()) return std::unexpected(std::string(no_zip_library));
  zip_error_t error;
  lz().zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. The bytes are not copied, so the package's data has
  // to outlive the returned archive.
  zip_source_t* source = lz().zip_source_buffer_create(package.data(), package.size(), 0, &error);
  if (source == nullptr) {
    std::string text = error_text(&error);
    lz().zip_error_fini(&error);
    return std::unexpected(text);
  }
  zip_t* za = lz().zip_open_from_source(source, ZIP_RDONLY, &error);
  if (za == nullptr) {
    std::string text = error_text(&error);
    lz().zip_error_fini(&error);
    // The archive takes over the source only when the open succeeds; after a failure it is still
    // ours to free.
    lz().zip_source_free(source);
    return std::unexpected(text);
  }
  lz().zip_error_fini(&error);
  return archive_ptr(za);
}

// The entry's bytes, read through libzip, which tests the CRC once the whole entry is read.
std::expected<std::string, std::string> read_entry(zip_t* za, zip_uint64_t index) {
  zip_stat_t st;
  lz().zip_stat_init(&st);
  if (lz().zip_stat_index(za, index, 0, &st) != 0) return std::unexpected(archive_error(za));
  if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
    return std::unexpected(std::string("Compression method not supported"));
  std::unique_ptr<zip_file_t, file_closer> file(lz().zip_fopen_index(za, index, 0));
  if (!file) return std::unexpected(archive_error(za));
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const zip_int64_t n = lz().zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return std::unexpected(std::string(lz().zip_error_strerror(lz().zip_file_get_error(file.get()))));
    if (n == 0) break;
    bytes.append(buffer, std::size_t(n));
    // Counts the bytes really unpacked, so reading stops at most one buffer past the cap, whatever
    // size the entry declares.
    if (bytes.size() > entry_cap) return std::unexpected(std::string("Entry too large"));
  }
  return bytes;
}

// Uses memcpy because the offsets need not be aligned. The value is right on a little-endian
// machine, and callers have to check that the bytes lie inside the string.
std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Every entry gets 1980-01-01 00:00:00, the earliest time the format holds. Written into the
// headers directly: libzip would convert a time through the process's time zone (and the
// non-reentrant localtime), which makes neither a fixed nor a thread-safe stamp.
std::expected<void, std::string> stamp_dos_times(std::string& zip) {
  // The date packs years since 1980, month and day: 0, 1 and 1 give 33, written low byte first as
  // 0x21 0x00.
  constexpr std::uint16_t dos_time = 0x0000, dos_date = (0 << 9) | (1 << 5) | 1;
  constexpr std::size_t end_size = 22;
  if (zip.size() < end_size || le32(zip, zip.size() - end_size) != 0x06054b50)
    return std::unexpected(std::string("Not a zip archive"));
  const std::size_t end = zip.size() - end_size;
  const std::size_t count = le16(zip, end + 10);
  std::size_t at = le32(zip, end + 16);
  const auto put = [&](std::size_t offset) {
    zip[offset] = char(dos_time & 0xFF);
    zip[offset + 1] = char(dos_time >> 8);
    zip[offset + 2] = char(dos_date & 0xFF);
    zip[offset + 3] = char(dos_date >> 8);
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 46 > end || le32(zip, at) != 0x02014b50) return std::unexpected(std::string("Not a zip archive"));
    put(at + 12);
    // The time stands twice, in the central header and in the entry's local header, and both
    // copies are set alike.
    const std::size_t local = le32(zip, at + 42);
    if (local + 30 > end || le32(zip, local) != 0x04034b50) return std::unexpected(std::string("Not a zip archive"));
    put(local + 10);
    // A central header is 46 fixed bytes plus name, extra field and comment: an 8-byte name alone
    // moves on by 54.
    at += 46 + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32);
  }
  return {};
}

// Builds the new archive in memory; `contents` must stay alive until the archive is closed.
class package_writer {
 public:
  // A constructor cannot return an error, so a failed step leaves za_ null; ready() reports it and
  // has to be asked before add().
  package_writer() {
    lz().zip_error_init(&error_);
    source_ = lz().zip_source_buffer_create(nullptr, 0, 0, &error_);
    if (source_ == nullptr) return;
    za_ = lz().zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
    if (za_ == nullptr) return;
    lz().zip_source_keep(source_);  // outlives zip_close so that the bytes can be read back
  }
  ~package_writer() {
    // After a successful open two references to the source exist, the archive's and the kept one:
    // zip_discard or zip_close drops the first, zip_source_free the second. After a failed open
    // there is just one, freed here.
    if (za_ != nullptr) lz().zip_discard(za_);
    if (source_ != nullptr) lz().zip_source_free(source_);
    lz().zip_error_fini(&error_);
  }
  package_writer(const package_writer&) = delete;
  package_writer& operator=(const package_writer&) = delete;

  std::expected<void, std::string> ready() {
    if (za_ == nullptr) return std::unexpected(error_text(&error_));
    return {};
  }

  std::expected<void, std::string> add(const std::string& name, std::string_view content, bool stored) {
    zip_source_t* data = lz().zip_source_buffer(za_, content.data(), content.size(), 0);
    if (data == nullptr) return std::unexpected(archive_error(za_));
    // Without an overwrite flag, a name already in the archive is an error. A failed add leaves
    // the data source to the caller, hence the free below.
    const zip_int64_t index = lz().zip_file_add(za_, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      lz().zip_source_free(data);
      return std::unexpected(archive_error(za_));
    }
    if (lz().zip_set_file_compression(za_, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
      return std::unexpected(archive_error(za_));
    return {};
  }

  std::expected<std::string, std::string> finish() {
    // Compression and writing happen here, so errors in the content show up late. On failure the
    // archive stays open and the destructor discards it.
    if (lz().zip_close(za_) != 0) return std::unexpected(archive_error(za_));
    za_ = nullptr;
    zip_stat_t st;
    lz().zip_stat_init(&st);
    if (lz().zip_source_stat(source_, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || lz().zip_source_open(source_) != 0)
      return std::unexpected(error_text(lz().zip_source_error(source_)));
    std::string bytes(st.size, '\0');
    const zip_int64_t n = lz().zip_source_read(source_, bytes.data(), bytes.size());
    lz().zip_source_close(source_);
    if (n < 0 || zip_uint64_t(n) != st.size) return std::unexpected(error_text(lz().zip_source_error(source_)));
    if (auto stamped = stamp_dos_times(bytes); !stamped) return std::unexpected(stamped.error());
    return bytes;
  }

 private:
  zip_error_t error_;
  zip_source_t* source_ = nullptr;
  // Null when opening failed, and again once finish() has closed the archive.
  zip_t* za_ = nullptr;
};

}  // namespace

std::expected<std::string, std::string> template_entry(TemplatePackage package, std::string_view name) {
  auto za = open_package(package);
  if (!za) return std::unexpected(za.error());
  const zip_int64_t index = lz().zip_name_locate(za->get(), std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::unexpected(fmt::format("서식에 {}이 없어요: {}", name, archive_error(za->get())));
  auto bytes = read_entry(za->get(), zip_uint64_t(index));
  if (!bytes) return std::unexpected(bytes.error());
  if (!utf8::is_valid(*bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

std::string set_core_title(std::string_view core, std::string_view title) {
  const std::string escaped = xml_escape(utf8::trim(title));
  constexpr std::string_view open = "<dc:title>", close = "</dc:title>", empty = "<dc:title/>";
  const auto start = core.find(open);
  if (start != std::string_view::npos) {
    // Searches from the beginning, hence the stop >= start test: a closing tag ahead of the
    // opening one gives no range to replace. If neither form of the element matches, the text
    // comes back unchanged.
    const auto stop = core.find(close);
    if (stop != std::string_view::npos && stop >= start)
      return fmt::format("{}{}{}{}", core.substr(0, start), open, escaped, core.substr(stop));
  }
  if (const auto at = core.find(empty); at != std::string_view::npos)
    return fmt::format("{}{}{}{}{}", core.substr(0, at), open, escaped, close, core.substr(at + empty.size()));
  return std::string(core);
}

std::expected<std::string, std::string> repack_template(TemplatePackage package, const PackageChanges& changes) {
  auto za = open_package(package);
  if (!za) return std::unexpected(za.error());
  const zip_int64_t count = lz().zip_get_num_entries(za->get(), 0);
  std::vector<std::pair<std::string, zip_uint64_t>> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = lz().zip_get_name(za->get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (name == nullptr) return std::unexpected(archive_error(za->get()));
    entries.emplace_back(name, zip_uint64_t(i));
  }
  if (changes.stored_first) {
    const auto first = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return e.first == *changes.stored_first; });
    // Rotating one element keeps the others in order: a, b, m with m wanted becomes m, a, b. An
    // absent name changes nothing.
    if (first != entries.end()) std::rotate(entries.begin(), first, first + 1);
  }

  std::vector<std::string> kept;  // template bytes, alive until the archive is closed
  // The views handed to the writer point into these strings. Without the reserve, growth would
  // move them, and a short string, which holds its bytes inside itself, would leave a dangling
  // view.
  kept.reserve(entries.size());
  package_writer out;
  if (auto ok = out.ready(); !ok) return std::unexpected(ok.error());
  for (const auto& [name, index] : entries) {
    std::string_view content;
    // A replacement is used without reading the template's entry; one whose name the template
    // lacks has no effect.
    if (const auto replaced = changes.replaced.find(name); replaced != changes.replaced.end()) {
      content = replaced->second;
    } else {
      auto bytes = read_entry(za->get(), index);
      if (!bytes) return std::unexpected(bytes.error());
      content = kept.emplace_back(std::move(*bytes));
    }
    const bool stored = changes.stored_first && name == *changes.stored_first;
    if (auto ok = out.add(name, content, stored); !ok) return std::unexpected(ok.error());
  }
  // Added parts come last and compressed; one bearing the name of a template entry makes the whole
  // repack fail.
  for (const auto& [name, text] : changes.added)
    if (auto ok = out.add(name, text, false); !ok) return std::unexpected(ok.error());
  return out.finish();
}

}  // namespace corvane::docgen
