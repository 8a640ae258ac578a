#pragma once
// Tests never use the user's trash: a file that a write replaces is recorded here, with its bytes,
// and removed, as the trash would take it away. Included by the tests of the writing tools; the
// tests of the trash itself run against the throw-away home of tests/support/with-xvfb instead.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/bodies/trash.hpp"

namespace corvane::testing {

struct recorded_trash {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> taken;  // (path, the bytes it held)
  std::optional<std::string> refusal;                      // set: the trash refuses with this text

  std::vector<std::pair<std::string, std::string>> take_all() {
    std::lock_guard guard(lock);
    return std::exchange(taken, {});
  }
  void refuse(std::optional<std::string> text) {
    std::lock_guard guard(lock);
    refusal = std::move(text);
  }
};

inline recorded_trash& replaced_files() {
  static recorded_trash trash;
  return trash;
}

inline const bool recorded_trash_installed = [] {
  set_replaced_file_trash([](const std::string& path) -> std::expected<void, std::string> {
    recorded_trash& trash = replaced_files();
    std::lock_guard guard(trash.lock);
    if (trash.refusal) return std::unexpected(*trash.refusal);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (::unlink(path.c_str()) != 0) return std::unexpected(std::string(std::strerror(errno)));
    trash.taken.emplace_back(path, std::move(bytes));
    return {};
  });
  return true;
}();

}  // namespace corvane::testing
