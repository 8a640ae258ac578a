#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "base/event_sink.hpp"
#include "services/scheduler/list_file.hpp"

namespace corvane {

// One of the app's lists together with its file: the records, the lock over them, and the
// numbering of the snapshots that go to the file, so that the last change always wins on disk.
// The reminder and to-do stores are each one of these.
//
// Threads: any. `lock` is held only to copy, search or splice `records`, never across a file
// write or an event.
template <class T>
struct stored_list {
  using to_json_fn = nlohmann::ordered_json (*)(const T&);
  using read_fn = std::optional<T> (*)(const nlohmann::json&);
  using order_fn = void (*)(std::vector<T>&);

  std::mutex lock;
  std::mutex sending;            // held from a save's copy to its event (save_and_send)
  std::vector<T> records;        // in the order added
  std::uint64_t generation = 0;  // snapshots taken for saving, under `lock`
  list_file file;

  std::vector<T> snapshot() {
    std::lock_guard hold(lock);
    return records;
  }

  void append(T record) {
    std::lock_guard hold(lock);
    records.push_back(std::move(record));
  }

  // Copies the list, puts the copy in `order` when one is given, queues it for the file (when
  // the list has one) and sends it to the page as `event`. A later save takes its copy only once
  // this one is sent, so the page gets the lists in the order they were taken, as the file does,
  // and never ends on an older one; sending only queues the event.
  void save_and_send(event_sink& app, const char* event, to_json_fn to_json, order_fn order = nullptr) {
    std::lock_guard in_order(sending);
    std::vector<T> list;
    std::uint64_t taken;
    {
      std::lock_guard hold(lock);
      list = records;
      taken = ++generation;
    }
    if (order != nullptr) order(list);
    auto payload = records_json(list, to_json);
    file.write(taken, compact_json(payload));
    app.emit(event, std::move(payload));
  }

  // Waits until the list as it is now is on disk (see list_file::wait_saved).
  std::expected<void, std::string> wait_saved(std::chrono::milliseconds limit) {
    std::uint64_t taken;
    {
      std::lock_guard hold(lock);
      taken = generation;
    }
    return file.wait_saved(taken, limit);
  }

  // Start-up: points the list at its file and reads it with `read`. A file that cannot be read
  // or parsed, or holds records `read` refuses, is moved aside now, while the user can still
  // find it, with the records that could be read (none for an unreadable file) written in its
  // place.
  void load(const std::filesystem::path& path, read_fn read, to_json_fn to_json) {
    auto loaded = file.open(path, read);
    std::uint64_t taken;
    std::string kept;
    {
      std::lock_guard hold(lock);
      records = std::move(loaded.records);
      taken = ++generation;
      if (loaded.damaged) kept = compact_json(records_json(records, to_json));
    }
    if (loaded.damaged) file.write(taken, std::move(kept));
  }
};

}  // namespace corvane
