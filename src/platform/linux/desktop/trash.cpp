#include "platform/trash.hpp"

#include <gio/gio.h>

namespace corvane::platform {

std::expected<void, std::string> move_to_trash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  // g_file_trash renames into the freedesktop trash of the path's own file system (writing the
  // .trashinfo that lets it be put back) and fails rather than copy and delete.
  const bool moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return {};
  std::string reason = error && error->message ? error->message : "the trash refused it";
  if (error) g_error_free(error);
  return std::unexpected(std::move(reason));
}

}  // namespace corvane::platform
