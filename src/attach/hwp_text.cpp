#include "attach/hwp_text.hpp"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "attach/file_read.hpp"
#include "attach/hwp_records.hpp"
#include "attach/text_codec.hpp"
#include "base/utf8.hpp"

namespace corvane::attach {
namespace {

constexpr std::string_view not_cfb = "한글 파일 모양이 아니에요";
constexpr std::string_view no_header = "한글 파일 머리를 못 읽었어요";
constexpr std::string_view not_hwp5 = "한글 5.0 파일이 아니에요 (아주 옛날 한글은 못 읽어요)";
constexpr std::string_view locked = "암호가 걸린 한글 파일이라 못 읽어요";
constexpr std::string_view no_text = "안에서 글을 찾지 못했어요";
constexpr std::string_view distribution_note = "…(배포용 문서라 앞부분 미리보기만 읽었어요)";
// An ordinary document falls back on its preview only when its body is damaged or holds no
// paragraph text; the note says which, never that it is a distribution document.
constexpr std::string_view damaged_note = "…(본문이 손상되어 앞부분 미리보기만 읽었어요)";
constexpr std::string_view empty_body_note = "…(본문에서 글을 찾지 못해 앞부분 미리보기만 읽었어요)";

constexpr std::string_view signature = "HWP Document File";
constexpr uint8_t flag_compressed = 1, flag_password = 2, flag_distribution = 4;

struct gobject_unref {
  void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using gobject_ptr = std::unique_ptr<T, gobject_unref>;

// One child of a storage by its place in the list, quietly: the library's own lookup logs a
// warning for every child it cannot open, and damaged files are ordinary input here.
gobject_ptr<GsfInput> open_index(GsfInfile* dir, int index) {
  auto* klass = GSF_INFILE_CLASS(G_OBJECT_GET_CLASS(dir));
  GError* error = nullptr;
  GsfInput* child = klass->child_by_index(dir, index, &error);
  if (error) g_error_free(error);
  return gobject_ptr<GsfInput>(child);
}

// One child of a storage by exact name (the first, should a damaged file repeat it).
gobject_ptr<GsfInput> open_child(GsfInfile* dir, const char* name) {
  const int count = gsf_infile_num_children(dir);
  for (int i = 0; i < count; ++i) {
    const char* child_name = gsf_infile_name_by_index(dir, i);
    if (child_name && std::strcmp(child_name, name) == 0) return open_index(dir, i);
  }
  return nullptr;
}

// Every child's place in the storage's list, by name (the first, should a name repeat). The
// library keeps children in a linked list that every lookup walks from its start, so a body
// of thousands of sections must be listed once, not searched once per section.
std::unordered_map<std::string, int> child_places(GsfInfile* dir) {
  std::unordered_map<std::string, int> places;
  const int count = gsf_infile_num_children(dir);
  for (int i = 0; i < count; ++i)
    if (const char* name = gsf_infile_name_by_index(dir, i)) places.emplace(name, i);
  return places;
}

// A stream by absolute path (storage names, then the stream's), or nothing when a part is
// missing or cannot be opened.
gobject_ptr<GsfInput> open_path(GsfInfile* root, std::initializer_list<const char*> path) {
  gobject_ptr<GsfInput> node;
  GsfInfile* dir = root;
  for (const char* name : path) {
    if (!dir) return nullptr;
    node = open_child(dir, name);
    if (!node) return nullptr;
    dir = GSF_IS_INFILE(node.get()) ? GSF_INFILE(node.get()) : nullptr;
  }
  return node;
}

// A whole stream, or nothing when it cannot be read. A stream cannot hold more than its
// container, so a larger declared size marks a damaged directory.
std::optional<std::string> read_input(GsfInput* input, uint64_t container_size) {
  const gsf_off_t size = gsf_input_size(input);
  if (size < 0 || uint64_t(size) > container_size) return std::nullopt;
  std::string data(size_t(size), '\0');
  for (size_t off = 0; off < data.size();) {
    const size_t chunk = std::min<size_t>(data.size() - off, 1u << 20);
    if (!gsf_input_read(input, chunk, reinterpret_cast<guint8*>(data.data() + off)))
      return std::nullopt;
    off += chunk;
  }
  return data;
}

// A whole stream by absolute path, or nothing when it is missing or cannot be read.
std::optional<std::string> read_stream(GsfInfile* root, std::initializer_list<const char*> path,
                                       uint64_t container_size) {
  const auto input = open_path(root, path);
  if (!input) return std::nullopt;
  return read_input(input.get(), container_size);
}

// Appends the body's paragraphs; false when a section was damaged (unreadable, undecodable,
// over the cap, or cut short).
bool read_body(GsfInfile* root, bool compressed, uint64_t container_size, inflate_caps caps,
               std::string& out) {
  const auto body = open_child(root, "BodyText");
  if (!body || !GSF_IS_INFILE(body.get())) return true;
  GsfInfile* folder = GSF_INFILE(body.get());
  const auto places = child_places(folder);
  raw_inflater inflater;
  bool whole = true;
  uint64_t budget = caps.total;
  for (uint32_t n = 0;; ++n) {
    const auto place = places.find(fmt::format("Section{}", n));
    if (place == places.end()) break;
    const auto section = open_index(folder, place->second);
    auto raw = section ? read_input(section.get(), container_size) : std::nullopt;
    if (!raw) {
      whole = false;
      continue;
    }
    if (!compressed) {
      whole = walk_hwp_records(*raw, out) && whole;
    } else {
      if (budget == 0) return false;
      // Inflated and walked piece by piece; a section that fails to decode is taken back
      // whole, as if it had never been read. Text past the output stop is cut by every
      // caller (to 60,000 characters, fewer than 240,000 bytes), so the walker stops taking
      // it, but the section is still decoded to its end so a damaged one is refused whole.
      const size_t mark = out.size();
      hwp_record_walker walker(out, package_output_stop);
      uint64_t produced = 0;
      const bool decoded = inflater.inflate(
          *raw, std::min(caps.entry, budget), [&](std::string_view chunk) {
            produced += chunk.size();
            walker.feed(chunk);
          });
      budget -= std::min(produced, budget);
      if (!decoded) {  // damaged or over the cap: the section is skipped whole
        out.resize(mark);
        whole = false;
        continue;
      }
      whole = walker.finish() && whole;
    }
    if (out.size() > package_output_stop) break;
  }
  return whole;
}

}  // namespace

std::expected<std::string, std::string> hwp_text_from(std::string_view bytes, inflate_caps caps) {
  static std::once_flag gsf_ready;
  std::call_once(gsf_ready, [] {
    gsf_init();
    // Damaged containers are ordinary input here and end as an error text; the library's own
    // complaints about them would only litter standard error.
    for (const char* domain : {"libgsf", "libgsf:msole"})
      g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_RECURSION),
                        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });

  gobject_ptr<GsfInput> source(gsf_input_memory_new(
      reinterpret_cast<const guint8*>(bytes.data()), gsf_off_t(bytes.size()), FALSE));
  if (!source) return std::unexpected(std::string(not_cfb));
  GError* error = nullptr;
  gobject_ptr<GsfInfile> root(gsf_infile_msole_new(source.get(), &error));
  if (error) g_error_free(error);
  if (!root) return std::unexpected(std::string(not_cfb));

  const auto header = read_stream(root.get(), {"FileHeader"}, bytes.size());
  if (!header) return std::unexpected(std::string(no_header));
  if (header->size() < 40 || !header->starts_with(signature))
    return std::unexpected(std::string(not_hwp5));
  const auto flags = static_cast<uint8_t>((*header)[36]);
  if (flags & flag_password) return std::unexpected(std::string(locked));
  const bool distribution = flags & flag_distribution;

  std::string out;
  bool whole_body = true;
  if (!distribution)
    whole_body = read_body(root.get(), flags & flag_compressed, bytes.size(), caps, out);

  if (utf8::is_blank(out)) {
    if (auto preview = read_stream(root.get(), {"PrvText"}, bytes.size())) {
      out = utf16le_lossy(*preview);
      if (!utf8::is_blank(out)) {
        out += '\n';
        out.append(distribution ? distribution_note
                   : whole_body ? empty_body_note
                                : damaged_note);
      }
    }
  }
  if (utf8::is_blank(out)) return std::unexpected(std::string(no_text));
  return out;
}

std::expected<std::string, std::string> hwp_text(std::string_view path) {
  auto bytes = read_whole(path, package_limit);
  if (!bytes) return std::unexpected(bytes.error());
  return hwp_text_from(*bytes);
}

}  // namespace corvane::attach
