#include "shell/first_run.hpp"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "base/log.hpp"

namespace corvane {

void first_run_autostart(const std::filesystem::path& data_dir,
                         const std::function<std::expected<void, std::string>()>& enable) {
  const auto marker = data_dir / "autostart.done";
  std::error_code ec;
  if (std::filesystem::exists(marker, ec)) return;
  std::filesystem::create_directories(data_dir, ec);
  if (auto on = enable(); on)
    log_line("로그인할 때 같이 켜기: 켬 (처음 실행)");
  else
    log_line(fmt::format("같이 켜기 설정 실패: {}", on.error()));
  std::ofstream(marker, std::ios::binary | std::ios::trunc) << '1';
}

}  // namespace corvane
