#include "tools/bodies/trash.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "platform/trash.hpp"
#include "tools/bodies/fs_util.hpp"
#include "tools/bodies/path_text.hpp"

namespace corvane {

trash_call desktop_trash() { return platform::move_to_trash; }

std::expected<std::string, std::string> trash_target(std::string_view path) {
  const std::string missing = "그 파일이 없어요.";
  if (path.empty() || holds_nul(path)) return std::unexpected(missing);
  // A relative path would be read against the app's own working folder, which the model never
  // meant.
  if (!path.starts_with('/')) return std::unexpected("절대 경로로 알려 주세요.");
  // The kernel reads "a/link/../b" through the link, while the trash reads ".." off the text:
  // the folder is made real here, once, so that both name the same entry. The entry's own name
  // is kept, so a link is trashed itself and not the file it points to.
  const auto split = split_last(path);
  const std::string folder(split ? split->parent : path);
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return std::unexpected(missing);
  std::string resolved = split ? join_path(real, split->name) : std::string(real);
  std::free(real);
  if (!path_exists(resolved)) return std::unexpected(missing);
  return resolved;
}

std::expected<std::string, std::string> recycle_path(std::string_view path, const trash_call& trash) {
  auto target = trash_target(path);
  if (!target) return target;
  if (auto moved = trash(*target); !moved)
    return std::unexpected(fmt::format("휴지통으로 보내지 못했어요: {}", moved.error()));
  return fmt::format("휴지통으로 보냈어요: {}", *target);
}

}  // namespace corvane
