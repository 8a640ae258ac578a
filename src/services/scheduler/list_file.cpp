#include "services/scheduler/list_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "base/errno_text.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "framework/command_table.hpp"

namespace corvane {

list_file::~list_file() { close(); }

void list_file::on_trouble(std::function<void(const trouble&)> tell) {
  std::lock_guard hold(lock_);
  tell_ = std::move(tell);
}

list_file::file_text list_file::open_text(std::filesystem::path path) {
  auto store = std::make_shared<file_store>(std::move(path));
  if (const int swept = store->sweep_temporaries())
    log_line(fmt::format("{}: 저장하다 끊긴 임시 파일 {}개를 지웠어요", store->path().native(), swept));
  auto loaded = store->load();
  {
    std::lock_guard hold(lock_);
    store_ = store;
  }
  if (!loaded) {
    log_line(loaded.error());
    return {std::nullopt, true};
  }
  return {std::move(*loaded), false};
}

void list_file::set_aside(std::size_t dropped) {
  std::lock_guard hold(lock_);
  if (!store_) return;
  store_->set_aside();
  dropped_ = dropped;
  if (dropped > 0)
    log_line(fmt::format("{}: 읽을 수 없는 항목 {}개를 빼고 나머지로 시작해요. 원래 파일은 옆에 .bad 이름으로 옮겨 둬요",
                         store_->path().native(), dropped));
  else
    log_line(store_->path().native() +
             ": 목록으로 읽을 수 없는 내용이에요. 옆에 .bad 이름으로 옮겨 두고 빈 목록으로 시작해요");
}

void list_file::write(std::uint64_t generation, std::string bytes) {
  {
    std::lock_guard hold(lock_);
    if (!store_ || stopping_ || generation <= queued_) return;
    queued_ = generation;
    pending_ = std::move(bytes);
    pending_generation_ = generation;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { writer(); });
      } catch (const std::system_error& e) {
        // Without a thread of its own the write waits for the next change to try again; the
        // list in memory stays right meanwhile.
        log_line(std::string("목록 파일을 쓸 스레드를 못 만들었어요: ") + e.what());
        return;
      }
    }
  }
  changed_.notify_all();
}

void list_file::flush() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [&] { return (!pending_ && !writing_) || !thread_.joinable(); });
}

std::expected<void, std::string> list_file::wait_saved(std::uint64_t generation, std::chrono::milliseconds limit) {
  std::unique_lock hold(lock_);
  if (!store_) return {};
  const bool settled = changed_.wait_for(hold, limit, [&] {
    return saved_ >= generation || last_failed_ >= generation || !thread_.joinable();
  });
  if (saved_ >= generation) return {};
  if (last_failed_ >= generation) return std::unexpected(failure_);
  return std::unexpected(settled ? std::string("목록 파일을 쓸 스레드가 없어요")
                                 : std::string("디스크가 제때 답하지 않아요"));
}

void list_file::close() {
  std::thread writer;
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
    writer = std::move(thread_);
  }
  changed_.notify_all();
  if (writer.joinable()) writer.join();
  std::lock_guard hold(lock_);
  tell_ = nullptr;  // it may hold the app, which holds this file
}

void list_file::writer() {
  std::unique_lock hold(lock_);
  bool last_try = false;  // the one more try for a failed list when the file is closing
  for (;;) {
    const auto ready = [&] { return pending_ || stopping_; };
    if (failed_ && !stopping_) changed_.wait_for(hold, retry_after, ready);
    else changed_.wait(hold, ready);
    if (stopping_ && !pending_ && (!failed_ || std::exchange(last_try, true))) return;
    // A newer list replaces one that failed: each holds the whole list.
    const bool retry = !pending_;
    std::string bytes = retry ? std::move(*failed_) : std::move(*pending_);
    const std::uint64_t generation = retry ? failed_generation_ : pending_generation_;
    const bool failing = failed_.has_value() || last_failed_ > saved_;
    const bool closing = stopping_;
    pending_.reset();
    failed_.reset();
    writing_ = true;
    auto store = store_;
    auto tell = tell_;
    const std::size_t dropped = dropped_;
    hold.unlock();
    (void)make_private_folder(store->path().parent_path());  // the save says what failed
    auto saved = store->save(bytes);
    // A failure is logged once, not at every retry while the disk stays full; one that
    // remains as the app closes is logged too, since that list is lost.
    if (!saved && !failing) log_line(saved.error() + " (잠시 뒤 다시 써 봐요)");
    if (!saved && closing) log_line(saved.error() + " (앱을 닫아서 이 목록의 바뀐 내용은 저장되지 않았어요)");
    if (saved && failing) log_line(store->path().native() + ": 앞서 못 쓴 목록을 이제 저장했어요");
    if (auto moved = store->take_moved_aside(); moved && tell)
      tell({trouble::kind::set_aside, store->path(), *moved, {}, dropped});
    if (!saved && !failing && tell) tell({trouble::kind::not_saved, store->path(), {}, errno_text(store->last_error())});
    hold.lock();
    if (saved) {
      saved_ = std::max(saved_, generation);
    } else {
      last_failed_ = std::max(last_failed_, generation);
      failure_ = errno_text(store->last_error());
      if (!pending_) {
        failed_ = std::move(bytes);
        failed_generation_ = generation;
      }
    }
    writing_ = false;
    changed_.notify_all();
  }
}

std::string compact_json(const nlohmann::ordered_json& list) {
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const std::string* string_member(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> int64_member(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<bool> bool_member(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

bool has_repeated_member(std::string_view text) { return framework::first_repeated_member(text).has_value(); }

}  // namespace corvane
