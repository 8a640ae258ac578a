#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The `find_files` body: walks the roots in order (five folder levels deep at most, 60000
// entries examined in all, in even shares of which what a root leaves goes to those that need
// more, dot-names, links and build/package folders left out) and answers the
// 30 newest files whose names hold the query, optionally with the extension and not older than
// since_days, each with its time label; or "찾는 파일이 없어요.". Never fails. Blocking (a
// directory walk): run it on the blocking pool. `now` is the moment of the call (tests freeze it).
std::string find_files_blocking(std::string_view query, std::optional<std::uint64_t> since_days,
                                std::optional<std::string_view> ext,
                                std::span<const std::filesystem::path> roots,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Folders that hold build output, packages or system files, which no walk of the user's folders
// enters: the whole name compared without regard to the case of A to Z. Trace shares the list.
bool skipped_folder(std::string_view name);

}  // namespace corvane
