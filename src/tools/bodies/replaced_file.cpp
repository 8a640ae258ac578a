// Apart from trash.cpp: write_file's body is linked into the tool server, which must not load
// the desktop's trash (GIO) at each of its starts; the app installs the trash at start-up.
#include <fmt/format.h>

#include "tools/bodies/fs_util.hpp"
#include "tools/bodies/trash.hpp"

namespace corvane {
namespace {

trash_call& replaced_file_trash() {
  static trash_call trash;
  return trash;
}

}  // namespace

void set_replaced_file_trash(trash_call trash) { replaced_file_trash() = std::move(trash); }

std::expected<bool, std::string> trash_replaced_file(const std::string& target) {
  if (!path_exists(target)) return false;
  const trash_call& trash = replaced_file_trash();
  // Without a trash nothing is replaced: the old file must not be lost for good.
  auto moved = trash ? trash(target) : std::unexpected(std::string("no trash"));
  if (!moved) return std::unexpected(fmt::format("예전 파일을 휴지통으로 옮기지 못해서 바꾸지 않았어요: {}", moved.error()));
  return true;
}

}  // namespace corvane
