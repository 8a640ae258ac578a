#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/guarded.hpp"
#include "services/status/sys_publisher.hpp"

namespace corvane::status {

// A browser's or download tool's unfinished file (".crdownload", ".part", ...; a bare "part" too).
bool is_partial_download(std::string_view name);
// The names of the unfinished downloads in the folder (no recursion); empty when it cannot be listed.
std::set<std::string> partial_downloads(const std::filesystem::path& folder);

struct finished_download {
  std::string name;
  std::string path;
};
// The finished file (no partial name, no folder, no link) written or created last, at or after
// `since`; on equal times the one listed later.
std::optional<finished_download> newest_download(const std::filesystem::path& folder,
                                                 std::chrono::system_clock::time_point since);

// Follows one Downloads folder: a new partial file is a download starting (named without its
// partial extension), a partial file that went away is one finishing, reported as the file
// written in the last two seconds. Callable from any thread; calls are serialised.
class downloads_watch {
 public:
  downloads_watch(std::filesystem::path folder, std::shared_ptr<sys_publisher> out);
  // Takes the downloads already under way, which are not reported. Blocking.
  void prime();
  // The folder's names changed. Blocking.
  void on_change();

 private:
  std::filesystem::path folder_;
  std::shared_ptr<sys_publisher> out_;
  guarded<std::optional<std::set<std::string>>> seen_;
};

}  // namespace corvane::status
