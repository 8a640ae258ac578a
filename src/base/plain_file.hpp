#pragma once
// Small whole-file reads of files that others hand us (a player's cover picture, a portal's
// screenshot): only a plain file is read, through the descriptor its type and size were checked
// on, opened without blocking so a path swapped for a FIFO or a device cannot stall the reader.
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

namespace corvane {

struct plain_file_read {
  std::size_t limit = 0;        // larger files are not read
  bool follow_link = true;      // false: a link in the last place of the path is refused
  struct stat* seen = nullptr;  // when set, the status of the file that was read
};

// The file's bytes: nothing for a missing, empty, oversized or other kind of file, or a read
// that came up short.
std::optional<std::string> read_plain_file(const std::string& path, const plain_file_read& how);

}  // namespace corvane
