#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_store.hpp"

namespace corvane {

// The file behind one of the app's lists (reminders.json, todos.json): read once at start-up,
// then replaced whole after every change. The replacing is done by a writer thread of the
// file's own, so the threads that change a list (the UI thread among them) never wait on the
// disk, and writes happen one at a time in the order of the snapshots they carry.
//
// Threads: every call may come from any thread.
class list_file {
 public:
  list_file() = default;
  list_file(const list_file&) = delete;
  list_file& operator=(const list_file&) = delete;
  // Closes the file (see close).
  ~list_file();

  // What the user is told about the file: the unreadable copy it had, set aside as `aside`
  // (`dropped` records left out of the list when the rest could be read, 0 when none could), or
  // a list that could not be written, for `reason` (once per run of failed writes).
  struct trouble {
    enum class kind { set_aside, not_saved } what;
    std::filesystem::path file;
    std::filesystem::path aside;
    std::string reason;
    std::size_t dropped = 0;
  };
  // Set before open. Called on the writer thread, with no lock held.
  void on_trouble(std::function<void(const trouble&)> tell);

  // Points the list at its file and reads the records with `read` (one JSON array of
  // records, each complete, no member given twice). A missing file gives an empty list; one
  // that cannot be read or parsed gives an empty list too, and is moved aside as `<name>.bad`
  // by the first write, which `damaged` asks for at once. An array with some records `read`
  // refuses gives the others; the file is moved aside whole all the same, so the refused
  // records stay where the user can find them, and the first write puts the others back.
  template <class T>
  struct loaded {
    std::vector<T> records;
    bool damaged = false;
  };
  template <class T>
  loaded<T> open(std::filesystem::path path, std::optional<T> (*read)(const nlohmann::json&));

  // Queues the list's new content. `generation` numbers the snapshots in the order the list
  // went through them (taken under the list's own lock): a snapshot older than one already
  // queued is dropped, so the last change always wins on disk. Without a path nothing is
  // written.
  void write(std::uint64_t generation, std::string bytes);

  // Waits until everything queued so far is on disk (or has failed). For tests.
  void flush();

  // Waits until the snapshot `generation`, or a later one, is on disk. The reason when its
  // write failed (the list is kept and written again later) or took longer than `limit`.
  std::expected<void, std::string> wait_saved(std::uint64_t generation, std::chrono::milliseconds limit);

  // The app's exit: writes what is still queued, tries once more a list that could not be
  // written, logs a list that still could not be, and stops the writer. Later writes are dropped.
  void close();

  // A list that could not be written (a full disk) is kept and written again after this long,
  // unless a newer one comes first; the file keeps its old list meanwhile.
  static constexpr std::chrono::seconds retry_after{5};

 private:
  struct file_text {
    std::optional<std::string> bytes;  // none: no file, or not readable
    bool damaged = false;
  };
  file_text open_text(std::filesystem::path path);
  void set_aside(std::size_t dropped);
  void writer();

  std::mutex lock_;
  std::condition_variable changed_;
  std::shared_ptr<file_store> store_;  // none until open
  std::function<void(const trouble&)> tell_;
  std::optional<std::string> pending_;
  std::optional<std::string> failed_;  // the newest list, which the last write could not save
  std::uint64_t queued_ = 0;  // the newest generation accepted
  std::uint64_t pending_generation_ = 0, failed_generation_ = 0;
  std::uint64_t saved_ = 0;        // the newest generation on disk
  std::uint64_t last_failed_ = 0;  // the newest generation whose write failed, and why
  std::string failure_;
  std::size_t dropped_ = 0;  // records left out at open, told with the file's setting aside
  bool writing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// The records of a list file's text, a JSON array with no member given twice anywhere: those
// `read` accepts, and how many it refused; nothing when the text is not such an array.
template <class T>
struct read_records {
  std::vector<T> records;
  std::size_t refused = 0;
};
template <class T>
std::optional<read_records<T>> parse_some_records(std::string_view text, std::optional<T> (*read)(const nlohmann::json&));

// The same, all or nothing: nothing when `read` refuses any record.
template <class T>
std::optional<std::vector<T>> parse_records(std::string_view text, std::optional<T> (*read)(const nlohmann::json&));

// Compact JSON of a list, invalid UTF-8 replaced: what a list file holds.
std::string compact_json(const nlohmann::ordered_json& list);

// The JSON array of a list's records, in the list's order.
template <class T>
nlohmann::ordered_json records_json(const std::vector<T>& list, nlohmann::ordered_json (*to_json)(const T&)) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& record : list) out.push_back(to_json(record));
  return out;
}

// A record's member read back with its type: nothing when it is missing or of another type. An
// integer must fit in 64 signed bits.
const std::string* string_member(const nlohmann::json& record, const char* key);
std::optional<std::int64_t> int64_member(const nlohmann::json& record, const char* key);
std::optional<bool> bool_member(const nlohmann::json& record, const char* key);

bool has_repeated_member(std::string_view text);

template <class T>
std::optional<read_records<T>> parse_some_records(std::string_view text, std::optional<T> (*read)(const nlohmann::json&)) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array() || has_repeated_member(text)) return std::nullopt;
  read_records<T> out;
  out.records.reserve(value.size());
  for (const auto& element : value) {
    if (auto record = read(element)) out.records.push_back(std::move(*record));
    else ++out.refused;
  }
  return out;
}

template <class T>
std::optional<std::vector<T>> parse_records(std::string_view text, std::optional<T> (*read)(const nlohmann::json&)) {
  auto some = parse_some_records(text, read);
  if (!some || some->refused > 0) return std::nullopt;
  return std::move(some->records);
}

template <class T>
list_file::loaded<T> list_file::open(std::filesystem::path path, std::optional<T> (*read)(const nlohmann::json&)) {
  loaded<T> out;
  auto text = open_text(std::move(path));
  out.damaged = text.damaged;
  if (!text.bytes) return out;
  auto some = parse_some_records(*text.bytes, read);
  if (!some || some->refused > 0) {
    // Every record refused tells the same as an unreadable file: nothing of it was kept.
    const bool kept_some = some && !some->records.empty();
    set_aside(kept_some ? some->refused : 0);
    out.damaged = true;
  }
  if (some) out.records = std::move(some->records);
  return out;
}

}  // namespace corvane
