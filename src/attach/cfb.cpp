#include "attach/cfb.hpp"

#include <algorithm>

#include "attach/text_codec.hpp"

namespace corvane::attach {
namespace {

constexpr std::string_view magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr uint32_t end_of_chain = 0xFFFFFFFE;
constexpr uint32_t last_regular = 0xFFFFFFFA;  // larger numbers mark free and special sectors
constexpr size_t header_size = 512;
constexpr size_t header_difat = 109;
constexpr size_t entry_size = 128;
constexpr uint64_t to_chain_end = UINT64_MAX;

uint16_t le16(std::string_view s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
uint32_t le32(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// An entry's name: UTF-16 little-endian, almost always ASCII.
std::string name_of(std::string_view raw) {
  std::string name;
  name.reserve(raw.size() / 2);
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    if (raw[i + 1] != 0 || uint8_t(raw[i]) >= 0x80) return utf16le_lossy(raw);
    name += raw[i];
  }
  return name;
}

}  // namespace

std::optional<std::string> compound_file::read_chain(const std::vector<uint32_t>& table,
                                                     uint32_t start, uint64_t size,
                                                     bool mini) const {
  const std::string_view from = mini ? std::string_view(mini_stream_) : bytes_;
  const uint32_t shift = mini ? mini_shift_ : sector_shift_;
  const uint64_t sector = uint64_t(1) << shift;
  // Sectors of the regular file are counted after the header, which fills the first one.
  const uint64_t base = mini ? 0 : sector;
  if (size != to_chain_end && size > from.size()) return std::nullopt;
  std::string out;
  if (size != to_chain_end) out.reserve(size_t(size));
  // A chain visits each sector at most once: more steps than the table has entries is a loop.
  uint64_t steps = 0;
  for (uint32_t at = start; size == to_chain_end || out.size() < size;) {
    if (at == end_of_chain && size == to_chain_end) break;
    if (at > last_regular || at >= table.size() || ++steps > table.size()) return std::nullopt;
    const uint64_t offset = base + uint64_t(at) * sector;
    if (offset >= from.size()) return std::nullopt;
    uint64_t take = std::min<uint64_t>(sector, from.size() - offset);
    if (size != to_chain_end) take = std::min<uint64_t>(take, size - out.size());
    else if (take < sector) return std::nullopt;  // a table sector cut short by the file's end
    out.append(from.substr(size_t(offset), size_t(take)));
    at = table[at];
  }
  return out;
}

std::optional<compound_file> compound_file::open(std::string_view bytes) {
  if (bytes.size() < header_size || !bytes.starts_with(magic)) return std::nullopt;
  compound_file file(bytes);
  file.sector_shift_ = le16(bytes, 0x1E);
  file.mini_shift_ = le16(bytes, 0x20);
  if (file.sector_shift_ != 9 && file.sector_shift_ != 12) return std::nullopt;
  if (file.mini_shift_ == 0 || file.mini_shift_ >= file.sector_shift_) return std::nullopt;
  file.mini_cutoff_ = le32(bytes, 0x38);
  const size_t sector = size_t(1) << file.sector_shift_;
  const size_t per_sector = sector / 4;
  // Whole sectors after the header's; table sectors must lie among them.
  const uint64_t sectors_in_file = bytes.size() >= 2 * sector ? bytes.size() / sector - 1 : 0;
  const uint32_t fat_count = le32(bytes, 0x2C);
  if (fat_count > sectors_in_file) return std::nullopt;

  // The allocation table's own sectors: the first 109 in the header, the rest in a chain of
  // sectors that each end with the number of the next.
  std::vector<uint32_t> fat_sectors;
  fat_sectors.reserve(fat_count);
  for (size_t i = 0; i < header_difat && fat_sectors.size() < fat_count; ++i)
    fat_sectors.push_back(le32(bytes, 0x4C + 4 * i));
  uint32_t difat = le32(bytes, 0x44);
  for (uint64_t hops = 0; fat_sectors.size() < fat_count; ++hops) {
    if (difat > last_regular || difat >= sectors_in_file || hops > sectors_in_file) return std::nullopt;
    const size_t at = size_t(difat + 1) * sector;
    for (size_t i = 0; i + 1 < per_sector && fat_sectors.size() < fat_count; ++i)
      fat_sectors.push_back(le32(bytes, at + 4 * i));
    difat = le32(bytes, at + sector - 4);
  }
  file.fat_.reserve(fat_sectors.size() * per_sector);
  for (const uint32_t s : fat_sectors) {
    if (s >= sectors_in_file) return std::nullopt;
    const size_t at = size_t(s + 1) * sector;
    for (size_t i = 0; i < per_sector; ++i) file.fat_.push_back(le32(bytes, at + 4 * i));
  }

  if (!file.read_directory(le32(bytes, 0x30)) || file.entries_.empty()) return std::nullopt;
  if (file.entries_[root].type != 5) return std::nullopt;

  // Small streams live in the mini stream (the root's own data), in 64-byte sectors.
  const entry& r = file.entries_[root];
  if (r.size > 0) {
    auto mini = file.read_regular(r.start, r.size);
    auto table = file.read_chain(file.fat_, le32(bytes, 0x3C), to_chain_end, false);
    // A damaged mini stream leaves only the small streams unreadable, not the container.
    if (mini && table) {
      file.mini_stream_ = std::move(*mini);
      file.mini_fat_.resize(table->size() / 4);
      for (size_t i = 0; i < file.mini_fat_.size(); ++i) file.mini_fat_[i] = le32(*table, 4 * i);
    }
  }
  return file;
}

// The directory is parsed where it lies, sector by sector along its chain: a copy of it would
// only be read once more.
bool compound_file::read_directory(uint32_t start) {
  const size_t sector = size_t(1) << sector_shift_;
  uint64_t steps = 0;
  for (uint32_t at = start; at != end_of_chain; at = fat_[at]) {
    if (at > last_regular || at >= fat_.size() || ++steps > fat_.size()) return false;
    const uint64_t offset = uint64_t(at + 1) * sector;
    if (offset + sector > bytes_.size()) return false;
    for (size_t i = 0; i < sector / entry_size; ++i) {
      const std::string_view raw = bytes_.substr(size_t(offset + i * entry_size), entry_size);
      entry& e = entries_.emplace_back();
      e.type = uint8_t(raw[66]);
      if (e.type != 1 && e.type != 2 && e.type != 5) continue;
      const size_t name_bytes = std::min<size_t>(le16(raw, 64), 64);
      e.name = name_of(raw.substr(0, name_bytes >= 2 ? name_bytes - 2 : 0));
      e.left = le32(raw, 68);
      e.right = le32(raw, 72);
      e.child = le32(raw, 76);
      e.start = le32(raw, 116);
      e.size = le32(raw, 120) | uint64_t(le32(raw, 124)) << 32;
      // Version 3 files hold a 32-bit size; writers may leave garbage in the high half.
      if (sector_shift_ == 9) e.size &= 0xFFFFFFFF;
    }
  }
  return true;
}

std::unordered_map<std::string, uint32_t> compound_file::children(uint32_t storage) const {
  std::unordered_map<std::string, uint32_t> out;
  for_each_child(storage, [&](std::string_view name, uint32_t at) { out.emplace(name, at); });
  return out;
}

std::optional<uint32_t> compound_file::find(std::initializer_list<std::string_view> path) const {
  uint32_t at = root;
  for (const std::string_view name : path) {
    std::optional<uint32_t> found;
    for_each_child(at, [&](std::string_view child, uint32_t index) {
      if (!found && child == name) found = index;
    });
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

bool compound_file::is_storage(uint32_t at) const {
  return at < entries_.size() && (entries_[at].type == 1 || entries_[at].type == 5);
}

std::optional<std::string> compound_file::read(uint32_t at) const {
  if (at >= entries_.size() || entries_[at].type != 2) return std::nullopt;
  const entry& e = entries_[at];
  if (e.size == 0) return std::string();
  if (e.size < mini_cutoff_) return read_chain(mini_fat_, e.start, e.size, true);
  return read_regular(e.start, e.size);
}

}  // namespace corvane::attach
