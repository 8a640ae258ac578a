#include "platform/user_folders.hpp"

#include <glib.h>

#include <algorithm>

namespace corvane::platform {

std::vector<std::filesystem::path> user_folders() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path home = g_get_home_dir();
  std::vector<fs::path> folders;
  auto add = [&](const fs::path& folder) {
    if (folder.empty() || !fs::is_directory(folder, error)) return;
    if (fs::equivalent(folder, home, error)) return;
    if (std::ranges::any_of(folders, [&](const fs::path& f) { return fs::equivalent(f, folder, error); })) return;
    folders.push_back(folder);
  };
  for (auto kind : {G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOWNLOAD})
    if (const char* dir = g_get_user_special_dir(kind)) add(dir);
  add(home / "dev");
  return folders;
}

}  // namespace corvane::platform
