#pragma once
// Builders for the reader's inputs: temp folders, ZIP packages (libzip), Compound File Binary
// containers (libgsf) and HWP 5.0 records. Shared by the tests and the benchmark; no gtest.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::testing {

class temp_dir {
 public:
  temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-attach-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The decimal digits of `n` as UTF-16 units.
inline std::u16string utf16_digits(uint32_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct zip_entry {
  std::string name;
  std::string data;
  int32_t method = ZIP_CM_DEFLATE;
  uint16_t encryption = ZIP_EM_NONE;
  std::string from_file;  // when set, the data is streamed from this file instead
};

// Writes the entries, in order, as a ZIP file at `path` and returns its bytes.
inline std::string make_zip(const std::string& path, const std::vector<zip_entry>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open failed");
  for (const auto& e : entries) {
    zip_source_t* src = e.from_file.empty()
                            ? zip_source_buffer(za, e.data.data(), e.data.size(), 0)
                            : zip_source_file(za, e.from_file.c_str(), 0, -1);
    const zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);  // a name that is not UTF-8 goes in as it stands
    if (idx < 0) throw std::runtime_error("zip_file_add failed");
    zip_set_file_compression(za, zip_uint64_t(idx), e.method, 1);
    if (e.encryption != ZIP_EM_NONE &&
        zip_file_set_encryption(za, zip_uint64_t(idx), e.encryption, "secret") != 0)
      throw std::runtime_error("zip_file_set_encryption failed");
  }
  if (zip_close(za) != 0) throw std::runtime_error(zip_strerror(za));
  return slurp(path);
}

// Raw deflate, as HWP stores compressed sections.
inline std::string deflate_raw(std::string_view data, int level = 6) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, uLong(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Streams by "dir/name" path (one folder level at most), in the order they are written.
using cfb_streams = std::vector<std::pair<std::string, std::string>>;

// Writes the streams into `sink` as a Compound File Binary container of `sector_size`-byte
// sectors (512: version 3; 4096: version 4) and closes it.
inline void write_cfb(GsfOutput* sink, const cfb_streams& streams, unsigned sector_size = 512) {
  gsf_init();
  GsfOutfile* root = gsf_outfile_msole_new_full(sink, sector_size, 64);
  std::map<std::string, GsfOutfile*> dirs;
  std::vector<GsfOutput*> opened;
  for (const auto& [path, data] : streams) {
    GsfOutfile* parent = root;
    std::string name = path;
    if (const auto slash = path.find('/'); slash != std::string::npos) {
      const std::string dir = path.substr(0, slash);
      name = path.substr(slash + 1);
      auto& d = dirs[dir];
      if (!d) d = GSF_OUTFILE(gsf_outfile_new_child(root, dir.c_str(), TRUE));
      parent = d;
    }
    GsfOutput* child = gsf_outfile_new_child(parent, name.c_str(), FALSE);
    gsf_output_write(child, data.size(), reinterpret_cast<const guint8*>(data.data()));
    gsf_output_close(child);
    opened.push_back(child);
  }
  for (auto& [_, d] : dirs) gsf_output_close(GSF_OUTPUT(d));
  gsf_output_close(GSF_OUTPUT(root));
  for (auto* c : opened) g_object_unref(c);
  for (auto& [_, d] : dirs) g_object_unref(d);
  g_object_unref(root);
}

// A container's bytes, built in memory.
inline std::string make_cfb(const std::map<std::string, std::string>& streams, unsigned sector_size = 512) {
  gsf_init();
  GsfOutput* sink = gsf_output_memory_new();
  write_cfb(sink, cfb_streams(streams.begin(), streams.end()), sector_size);
  const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
  std::string out(reinterpret_cast<const char*>(bytes), size_t(gsf_output_size(sink)));
  g_object_unref(sink);
  return out;
}

// A container written straight to the file at `path`.
inline void make_cfb_file(const std::string& path, const cfb_streams& streams) {
  gsf_init();
  GError* error = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
  if (!sink) {
    const std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot create " + path + ": " + why);
  }
  write_cfb(sink, streams);
  g_object_unref(sink);
}

namespace hwp {

inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

inline std::string units(std::u16string_view text) {
  std::string s;
  for (char16_t u : text) s += char(u & 0xFF), s += char(u >> 8);
  return s;
}

// An inline or extended control: the code and seven more units.
inline std::u16string control(char16_t code) {
  return std::u16string(1, code) + std::u16string(6, u'\0') + std::u16string(1, code);
}

inline std::string record(uint32_t tag, std::string_view data, uint32_t level = 0,
                          bool force_extended = false) {
  std::string s;
  const bool extended = force_extended || data.size() >= 0xFFF;
  put32(s, tag | level << 10 | (extended ? 0xFFFu : uint32_t(data.size())) << 20);
  if (extended) put32(s, uint32_t(data.size()));
  s.append(data);
  return s;
}

inline std::string para(std::u16string_view text, uint32_t level = 0) {
  // A paragraph header record first, as real sections have, then the text and its end mark.
  return record(66, std::string(22, '\0'), level) + record(67, units(std::u16string(text) + u"\r"), level);
}

inline constexpr uint8_t compressed = 1, password = 2, distribution = 4;

inline std::string file_header(uint8_t flags) {
  std::string h = "HWP Document File";
  h.resize(32, '\0');
  h += std::string("\x00\x03\x00\x05", 4);  // version 5.0.3.0
  h += char(flags);
  h.resize(256, '\0');
  return h;
}

// A document of `count` body sections, Section0 onwards, each compressed or not as `flags`
// say: the paragraph `text(n)` gives, or no record at all when it gives nothing.
template <typename Text>
cfb_streams sectioned_document(uint32_t count, uint8_t flags, Text&& text) {
  const auto stored = [&](const std::string& records) {
    return flags & compressed ? deflate_raw(records) : records;
  };
  const std::string empty = stored("");
  cfb_streams streams{{"FileHeader", file_header(flags)}, {"DocInfo", empty}};
  streams.reserve(count + 2);
  for (uint32_t n = 0; n < count; ++n) {
    const std::u16string body = text(n);
    streams.emplace_back("BodyText/Section" + std::to_string(n),
                         body.empty() ? empty : stored(para(body)));
  }
  return streams;
}

}  // namespace hwp
}  // namespace corvane::testing
