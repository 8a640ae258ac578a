#include "tools/bodies/trash.hpp"

#include <fmt/format.h>

#include "platform/trash.hpp"
#include "tools/bodies/fs_util.hpp"

namespace corvane {

trash_call desktop_trash() { return platform::move_to_trash; }

std::expected<std::string, std::string> recycle_path(std::string_view path, const trash_call& trash) {
  // A relative path would be read against the app's own working folder, which the model never
  // meant.
  if (!path.empty() && !holds_nul(path) && !path.starts_with('/')) return std::unexpected("절대 경로로 알려 주세요.");
  if (!path_exists(path)) return std::unexpected("그 파일이 없어요.");
  if (auto moved = trash(std::string(path)); !moved)
    return std::unexpected(fmt::format("휴지통으로 보내지 못했어요: {}", moved.error()));
  return fmt::format("휴지통으로 보냈어요: {}", path);
}

}  // namespace corvane
