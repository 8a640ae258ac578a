/*
 * Gives the document tests a throwaway folder, whole-file reads and writes, a golden-text lookup
 * and a view of an archive that pairs its stored header fields with its unpacked content. A file
 * that cannot be opened or written throws std::runtime_error, so a broken fixture stops the test
 * before anything is compared. The ZIP lister takes the bytes of an archive, not a path, so read
 * the file first.
 */
#pragma once
// What the document tests share: temporary folders, whole-file reads and a ZIP lister.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/recorded_trash.hpp"

namespace corvane::testing {

class scratch_dir {
 public:
  scratch_dir() {
    // mkdtemp fills in the X characters in place, so the template must be a writable string and is
    // copied to path_ only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-docgen-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~scratch_dir() {
    // Errors go to ec because an exception leaving a destructor would end the test program. The
    // iterator yields a folder before it descends into it, so the permissions are back in time for
    // its content to be listed.
    std::error_code ec;
    // A test may have left a folder read-only; open it again so that it can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, under the other object's feet.
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  // A string result lets tests append text directly: / binds tighter than +. An absolute name
  // replaces the folder instead of extending it.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The golden file under tests/docgen/golden; CORVANE_UPDATE_GOLDEN=1 rewrites it from `actual`.
inline std::string golden(std::string_view name, std::string_view actual) {
  const auto path = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/docgen/golden" / name;
  // Only the variable's presence counts, not its value. The write comes before the read, so an
  // updating run gets `actual` back.
  if (std::getenv("CORVANE_UPDATE_GOLDEN") != nullptr) write_bytes(path, actual);
  return read_bytes(path);
}

struct zip_listing {
  std::string name;
  std::uint16_t method;
  std::uint16_t dos_time;
  std::uint16_t dos_date;
  std::string content;
};

// The entries of an archive in central-directory order, their raw headers read by hand so that
// what libzip would normalise (times) is seen as stored.
inline std::vector<zip_listing> list_zip(const std::string& bytes) {
  // Little-endian: bytes 50 4B give 0x4B50. The uint8_t casts keep bytes of 0x80 and above from
  // being sign-extended.
  auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
  // An end record without an archive comment is 22 bytes long, so the archive must carry no
  // comment for the signature to be found here.
  const std::size_t end = bytes.size() - 22;
  if (u32(end) != 0x06054b50) throw std::runtime_error("no end record");
  std::vector<zip_listing> out;
  std::size_t at = u32(end + 16);
  zip_error_t error;
  // The 0 leaves the buffer with `bytes`, which therefore has to outlive the open archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (za == nullptr) throw std::runtime_error("libzip cannot open it");
  for (std::size_t i = 0, n = u16(end + 10); i < n; ++i) {
    zip_listing entry;
    entry.method = u16(at + 10);
    entry.dos_time = u16(at + 12);
    entry.dos_date = u16(at + 14);
    entry.name = bytes.substr(at + 46, u16(at + 28));
    zip_stat_t st;
    // Headers come from `at` but content is looked up by name, so the two match only while entry
    // names are unique.
    zip_stat(za, entry.name.c_str(), 0, &st);
    zip_file_t* f = zip_fopen(za, entry.name.c_str(), 0);
    entry.content.resize(st.size);
    if (f == nullptr || zip_fread(f, entry.content.data(), st.size) != zip_int64_t(st.size))
      throw std::runtime_error("cannot read " + entry.name);
    zip_fclose(f);
    out.push_back(std::move(entry));
    // A central header is 46 fixed bytes, then name, extra field and comment. A 5-letter name with
    // neither of the others moves on by 51.
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  zip_discard(za);
  return out;
}

}  // namespace corvane::testing
