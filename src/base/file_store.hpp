#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// One file the app keeps (reminders, to-dos, ledger, provider choice), read whole and
// replaced whole, so that after any crash or failure it holds either the old bytes or all the
// new ones. One store object per file: saves are serialised by the object, not across them.
//
// A file that is there but cannot be used (unreadable, over the limit, or refused by the
// caller's parser) is never overwritten: the first save after that moves it aside beside the
// target as `<name>.bad`, and only then puts the new file in place.
//
// Threads: every call may come from any thread. A save holds the store's lock only while it
// writes, syncs and renames; a load takes no lock (a rename swaps the file whole, so a load
// sees the old bytes or the new, never a mix).
class file_store {
 public:
  // Far above what a store holds; a file past it is treated as unreadable and set aside, and a
  // save past it is refused, so the store never writes what it could not read back.
  static constexpr size_t default_limit = size_t(64) << 20;

  // A path holding NUL or naming no file is refused here once: load and save then fail with
  // that reason. The folder must exist: the store creates no folders.
  explicit file_store(std::filesystem::path path, size_t limit = default_limit);
  file_store(const file_store&) = delete;
  file_store& operator=(const file_store&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The whole file, or nullopt when there is none yet. When it is there but cannot be read,
  // the error says so, and the next save moves it aside first.
  std::expected<std::optional<std::string>, std::string> load();

  // The caller's parser refused what load gave: the next save moves the file aside first.
  // Call it before saving anything, or the store would set aside its own new file.
  void set_aside();

  // Replaces the file with `bytes`: a new file beside it (mode 0600), written, synced and
  // renamed over it, then the folder synced. On failure the old file is left as it was and no
  // temporary file stays behind. When saves race, the one called last wins on disk: an earlier
  // call that reaches the lock after a later one has written succeeds without writing.
  std::expected<void, std::string> save(std::string_view bytes);

  // Removes this store's temporary files that a process which has ended left behind (killed
  // mid-save); those of a running process stay. How many went.
  int sweep_temporaries();

  // Where the last save moved the unusable file (`<name>.bad`, `.bad.1`, …), once: the caller
  // tells the user where their old copy went.
  std::optional<std::filesystem::path> take_moved_aside();
  // The errno that failed the last save, or 0.
  int last_error() const { return last_error_.load(); }

  // Called by each save once the new bytes are whole on disk in the temporary file, just before
  // they replace the file: where a crash leaves a temporary behind. Tests stop a save there.
  void before_swap(std::function<void()> hook) { before_swap_ = std::move(hook); }

 private:
  std::expected<void, std::string> write_locked(std::string_view bytes, std::string& warning);

  std::filesystem::path path_;
  size_t limit_;
  std::string refusal_;  // why the path cannot be used, or empty
  std::atomic<bool> unusable_{false};  // the file on disk must be moved aside before a save
  std::atomic<uint64_t> calls_{0};
  std::mutex save_lock_;
  uint64_t written_ = 0;  // the call number of the save last written (under save_lock_)
  std::optional<std::filesystem::path> moved_to_;  // under save_lock_
  std::atomic<int> last_error_{0};
  std::function<void()> before_swap_;
};

// Writes every byte to `fd`, again where a signal cut a write short: 0, or the errno of the
// write that failed.
int write_all(int fd, std::string_view bytes);

}  // namespace corvane
