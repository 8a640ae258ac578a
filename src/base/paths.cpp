#include "base/paths.hpp"

#include <cstdlib>

namespace corvane {

std::expected<std::filesystem::path, std::string> app_data_dir() {
  namespace fs = std::filesystem;
  // The XDG rules ignore relative values.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / app_identifier;
  if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
    return fs::path(home) / ".local" / "share" / app_identifier;
  return std::unexpected(std::string("사용자 데이터 폴더를 찾지 못했어요"));
}

std::expected<std::filesystem::path, std::error_code> own_executable() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error);
  return self;
}

}  // namespace corvane
