#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A Compound File Binary container read from memory: the directory, its storages and whole
// streams. Everything is found by walking each table once, so a body of tens of thousands of
// streams costs what its bytes cost; a library that inserts every directory entry into a sorted
// list takes time that grows with the square of their count.
namespace corvane::attach {

class compound_file {
 public:
  // Nothing when the bytes are no container or its header, allocation tables or directory are
  // damaged. `bytes` must outlive the result.
  static std::optional<compound_file> open(std::string_view bytes);

  static constexpr uint32_t root = 0;

  // Calls `visit(name, entry)` for each entry directly inside a storage, in the order of its
  // tree; siblings that a damaged tree links twice are visited once.
  template <typename Visit>
  void for_each_child(uint32_t storage, Visit&& visit) const;
  // The same by name (the first visited, should a damaged file repeat one).
  std::unordered_map<std::string, uint32_t> children(uint32_t storage) const;
  // An entry by its path from the root: storage names, then the entry's own.
  std::optional<uint32_t> find(std::initializer_list<std::string_view> path) const;
  bool is_storage(uint32_t entry) const;
  // A whole stream, or nothing when it is no stream or its chain is damaged or short.
  std::optional<std::string> read(uint32_t entry) const;

 private:
  struct entry {
    std::string name;
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t left = 0, right = 0, child = 0;
    uint32_t start = 0;
    uint64_t size = 0;
  };

  explicit compound_file(std::string_view bytes) : bytes_(bytes) {}
  bool read_directory(uint32_t start);
  static constexpr uint32_t no_entry = 0xFFFFFFFF;
  std::optional<std::string> read_chain(const std::vector<uint32_t>& table, uint32_t start,
                                        uint64_t size, bool mini) const;
  std::optional<std::string> read_regular(uint32_t start, uint64_t size) const {
    return read_chain(fat_, start, size, false);
  }

  std::string_view bytes_;
  uint32_t sector_shift_ = 9;
  uint32_t mini_shift_ = 6;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::string mini_stream_;
  std::vector<entry> entries_;
};

template <typename Visit>
void compound_file::for_each_child(uint32_t storage, Visit&& visit) const {
  if (!is_storage(storage)) return;
  // The siblings form a tree; a damaged one may link a node twice or loop, so each node is
  // taken once.
  std::vector<bool> seen(entries_.size());
  std::vector<uint32_t> pending{entries_[storage].child};
  while (!pending.empty()) {
    const uint32_t at = pending.back();
    pending.pop_back();
    if (at == no_entry || at >= entries_.size() || seen[at]) continue;
    seen[at] = true;
    const entry& e = entries_[at];
    if (e.type != 1 && e.type != 2) continue;
    visit(std::string_view(e.name), at);
    pending.push_back(e.right);
    pending.push_back(e.left);
  }
}

}  // namespace corvane::attach
