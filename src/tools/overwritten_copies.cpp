/*
 * Copies the existing files a command line would overwrite to the trash, within limits on count
 * and total size.
 */
#include "tools/overwritten_copies.hpp"

#include <sys/stat.h>

#include "tools/approvals.hpp"
#include "tools/bodies/trash.hpp"

namespace corvane {

bool copies_can_be_kept(const std::vector<std::string>& files) {
  if (files.size() > kMaxKeptFiles) return false;
  std::uintmax_t bytes = 0;
  for (const auto& file : files) {
    // What cannot be read or is not a regular file adds no bytes.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += static_cast<std::uintmax_t>(st.st_size);
  }
  return bytes <= kMaxKeptBytes;
}

std::expected<void, std::string> keep_overwritten_files(std::string_view command) {
  auto files = existing_files_overwritten(command);
  if (!files || !copies_can_be_kept(*files)) return {};
  // The first failure ends the loop; copies already made stay.
  for (const auto& file : *files)
    if (auto kept = keep_copy_in_trash(file); !kept) return kept;
  return {};
}

}  // namespace corvane
