/*
 * Exercises the reminder store and its firing thread on a real temporary file, with a clock that
 * the test moves. An add, cancel or extend goes through the store, which writes the list to disk
 * and sends it to the sink; the tests compare both sides. SchedulerStore tests stay on one thread
 * until the file is flushed. ReminderThread tests also run reminder_loop and must move the clock
 * and then wake the loop, since waiting for the fake time alone would achieve nothing.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <limits>
#include <thread>

#include "base/event_names.hpp"
#include "recording.hpp"
#include "services/scheduler/list_notice.hpp"
#include "services/scheduler/scheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_text;

constexpr std::int64_t start = 1'760'000'000'000;  // Oct 2025

// Kind and total are fixed, so tests vary just the id, due time and label; the total of 1000 is
// the base for the sums after an extension.
Reminder record(std::string id, std::int64_t at, std::string label = "x") {
  return Reminder{std::move(id), std::move(label), "timer", at, 1000};
}

// A store on its own folder with a clock the test moves.
class SchedulerStore : public ::testing::Test {
 protected:
  testing::temp_folder dir;
  testing::recording_sink sink;
  // Atomic because the test moves it while the reminder thread reads it. It is declared before
  // store, whose initializer copies this pointer.
  std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(start);
  Scheduler store{[c = clock] { return c->load(); }};
  // The "data" folder does not exist yet, so the first save also has to create it.
  std::filesystem::path file = dir.path / "data" / "reminders.json";

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& [name, payload] : sink.events()) out.push_back(name);
    return out;
  }
  std::string on_disk() {
    // Flushes first, so the text read back includes the latest save.
    store.file.flush();
    return read_text(file);
  }
};

// The records "a" and "c" share a due time and keep the order in which they were added, giving b,
// a, c.
TEST_F(SchedulerStore, SavesSortedByDueTimeAndSendsTheSameList) {
  load_reminders(store, file);
  add_reminder(store, sink, record("a", start + 3000));
  add_reminder(store, sink, record("b", start + 1000));
  add_reminder(store, sink, record("c", start + 3000));
  auto expected = R"([{"id":"b","atMs":1760000001000,"label":"x","kind":"timer","totalMs":1000},)"
                  R"({"id":"a","atMs":1760000003000,"label":"x","kind":"timer","totalMs":1000},)"
                  R"({"id":"c","atMs":1760000003000,"label":"x","kind":"timer","totalMs":1000}])";
  EXPECT_EQ(on_disk(), expected);
  EXPECT_EQ(sink.events().back().second.dump(), expected);
  EXPECT_EQ(names(), std::vector<std::string>(3, event_names::reminders));
}

// Cancelling an unknown id sends nothing, while extending one still sends the list. Cancel removes
// all records with the id; extend touches one.
TEST_F(SchedulerStore, CancelSavesOnlyWhenSomethingWentAndExtendAlways) {
  load_reminders(store, file);
  add_reminder(store, sink, record("a", start + 1000));
  add_reminder(store, sink, record("a", start + 2000));
  sink.clear();
  cancel_reminder(store, sink, "nobody");
  EXPECT_EQ(sink.size(), 0u);
  extend_reminder(store, sink, "nobody", 5);
  EXPECT_EQ(sink.size(), 1u);
  extend_reminder(store, sink, "a", 5);  // the first "a" only
  auto list = reminders_snapshot(store);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].atMs, start + 2000);
  // The extended record moves from 1000 to 301'000 past start and so falls behind its twin at
  // 2000. Its total grows by the same 300'000.
  EXPECT_EQ(list[1].atMs, start + 1000 + 300'000);
  EXPECT_EQ(list[1].totalMs, 1000 + 300'000);
  cancel_reminder(store, sink, "a");  // every "a"
  EXPECT_TRUE(reminders_snapshot(store).empty());
  EXPECT_EQ(on_disk(), "[]");
}

TEST_F(SchedulerStore, ExtendHoldsAtTheLimits) {
  using limits = std::numeric_limits<std::int64_t>;
  load_reminders(store, file);
  add_reminder(store, sink, record("far", limits::max() - 10));
  add_reminder(store, sink, record("early", limits::min() + 10));
  // 1e18 minutes is far beyond 64-bit milliseconds, so the amount itself saturates first and the
  // sum then holds at the limit.
  extend_reminder(store, sink, "far", 1e18);
  extend_reminder(store, sink, "early", -1e18);
  auto list = reminders_snapshot(store);
  EXPECT_EQ(list[0].atMs, limits::min());
  EXPECT_EQ(list[1].atMs, limits::max());
  EXPECT_EQ(list[1].totalMs, limits::max());
}

TEST_F(SchedulerStore, LoadsWhatItSaved) {
  load_reminders(store, file);
  add_reminder(store, sink, record("a", start + 5));
  // The second store reads the same file, so the write must be finished before it loads.
  store.file.flush();
  Scheduler again;
  load_reminders(again, file);
  EXPECT_EQ(reminders_snapshot(again), reminders_snapshot(store));
}

// Without load_reminders the store has no path to write to; the list and the event must work all
// the same, and no file may appear.
TEST_F(SchedulerStore, WithoutAFileStillListsAndSends) {
  add_reminder(store, sink, record("a", start + 5));
  store.file.flush();
  EXPECT_EQ(reminders_snapshot(store).size(), 1u);
  EXPECT_EQ(sink.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(file));
}

struct damaged_case {
  const char* name;
  const char* text;
};

class DamagedReminders : public SchedulerStore, public ::testing::WithParamInterface<damaged_case> {};

// The user is told once, in both languages, where the list they had went; an older copy set
// aside before keeps its name.
TEST_P(DamagedReminders, AreKeptAsBadAndAFreshListIsWrittenAndThePageTold) {
  std::filesystem::create_directories(file.parent_path());
  // Occupies the first name, so the damaged file has to move to ".bad.1".
  testing::write_text(file.string() + ".bad", "older");
  testing::write_text(file, GetParam().text);
  // The notice hook is set before loading, because the damage is found during the load. The empty
  // deleter keeps the shared_ptr from freeing sink, which the fixture owns.
  send_list_notices(store.file, std::shared_ptr<event_sink>(&sink, [](event_sink*) {}));
  load_reminders(store, file);
  EXPECT_TRUE(reminders_snapshot(store).empty());
  EXPECT_EQ(on_disk(), "[]");
  EXPECT_EQ(read_text(file.string() + ".bad.1"), GetParam().text);
  EXPECT_EQ(read_text(file.string() + ".bad"), "older");
  // The notice is the sole event: loading does not send the list itself.
  ASSERT_EQ(names(), std::vector<std::string>{event_names::sys});
  const auto notice = sink.events().at(0).second;
  EXPECT_EQ(notice.value("kind", ""), "notice");
  EXPECT_EQ(notice.value("ko", ""), "reminders.json을 읽지 못해 reminders.json.bad.1(으)로 옮겨 두고 빈 목록으로 시작했어요");
  EXPECT_EQ(notice.value("en", ""), "Couldn't read reminders.json; it is kept as reminders.json.bad.1 and the list starts empty");
}

// One bad record discards the whole list, not just that record. The repeated member needs a check
// of its own, since nlohmann::json by default accepts it and keeps the last value.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedReminders,
    ::testing::Values(damaged_case{"not_json", "[{\"id\":"},
                      damaged_case{"not_an_array", R"({"id":"a"})"},
                      damaged_case{"record_missing_a_key", R"([{"id":"a","atMs":1,"label":"l","kind":"timer"}])"},
                      damaged_case{"member_twice",
                                   R"([{"id":"a","atMs":1,"atMs":2,"label":"l","kind":"timer","totalMs":0}])"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reminder thread, on the test's clock.
class ReminderThread : public SchedulerStore {
 protected:
  std::thread thread;
  void run() {
    thread = std::thread([this] { reminder_loop(sink, store); });
  }
  // Runs even after a failed ASSERT. The thread uses sink and store, so it must be joined before
  // they are destroyed, and destroying a joinable std::thread ends the program.
  void TearDown() override {
    stop_reminder_loop(store);
    if (thread.joinable()) thread.join();
  }
  void advance_to(std::int64_t t) {
    // The new time goes in before the wake-up. The other way round, the thread could wake, still
    // read the old time and go back to sleep.
    clock->store(t);
    wake_reminder_loop(store);
  }
};

TEST_F(ReminderThread, DueTogetherFireInOnePassInListOrderAfterOneSave) {
  load_reminders(store, file);
  add_reminder(store, sink, record("second-due", start + 2000, "B"));
  add_reminder(store, sink, record("first-due", start + 1000, "A"));
  add_reminder(store, sink, record("later", start + 60'000, "C"));
  run();
  // The clock still stands at start and nothing is due, so this drops the events of the three adds
  // and cannot lose a firing.
  sink.clear();
  advance_to(start + 2500);
  ASSERT_TRUE(sink.wait_for(3));
  std::this_thread::sleep_for(50ms);  // nothing more may follow
  auto events = sink.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].first, event_names::reminders);
  // The list goes out once, already without both fired records; just "later" is left.
  EXPECT_EQ(events[0].second.size(), 1u);
  EXPECT_EQ(events[1].first, event_names::remind);
  EXPECT_EQ(events[1].second["label"], "B");  // list order, not due order
  EXPECT_EQ(events[2].second["label"], "A");
  EXPECT_EQ(on_disk(), events[0].second.dump());
}

// However slowly the page's events go out, the list the page ends on is the one after the
// record fired: it never keeps a record that has already fired.
TEST_F(ReminderThread, ExtendingIntoThePastFiresAtOnce) {
  // Slows the list sent by extend_reminder, while the thread uses the fast sink directly. If the
  // two were not kept in order, the old list with "a" in it would arrive after the empty one.
  testing::slow_sink slow{sink};
  load_reminders(store, file);
  add_reminder(store, sink, record("a", start + 5 * 60'000));
  run();
  sink.clear();
  // Ten minutes back from five minutes ahead puts the record five minutes into the past.
  extend_reminder(store, slow, "a", -10);
  ASSERT_TRUE(sink.wait_for(3));
  auto events = sink.events();
  std::vector<std::string> fired;
  const event_payload* last_list = nullptr;
  for (const auto& [name, payload] : events) {
    if (name == event_names::remind) fired.push_back(payload["id"]);
    // Points into the local events copy, which stays alive to the end of the test.
    if (name == event_names::reminders) last_list = &payload;
  }
  EXPECT_EQ(fired, std::vector<std::string>{"a"});
  ASSERT_NE(last_list, nullptr);
  EXPECT_TRUE(last_list->empty()) << *last_list;
  EXPECT_EQ(on_disk(), "[]");
}

TEST_F(ReminderThread, RecordsThatFellDueWhileClosedFireAtStart) {
  std::filesystem::create_directories(file.parent_path());
  testing::write_text(file, R"([{"id":"old","atMs":5,"label":"missed","kind":"reminder","totalMs":0}])");
  load_reminders(store, file);
  run();
  ASSERT_TRUE(sink.wait_for(2));
  // Index 0 is the shortened list; the reminder itself follows it.
  EXPECT_EQ(sink.events()[1].second["label"], "missed");
  EXPECT_EQ(on_disk(), "[]");
}

// User plus system time of the whole process, all threads included, so a busy reminder thread
// shows up although the test thread is asleep.
double cpu_seconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

TEST_F(ReminderThread, FarFutureRecordsLeaveTheThreadAsleep) {
  load_reminders(store, file);
  // 3653 days is about ten years. The cast makes the product 64-bit, since 3653 * 86'400'000 does
  // not fit a 32-bit int.
  add_reminder(store, sink, record("ten-years", start + std::int64_t(3653) * 86'400'000));
  // The largest possible due time: a wait derived from it without a cap could overflow, return at
  // once and turn the loop into a spin.
  add_reminder(store, sink, record("end-of-time", std::numeric_limits<std::int64_t>::max()));
  run();
  // Gives the thread time to start and settle, so its start-up cost stays out of the measurement.
  std::this_thread::sleep_for(50ms);
  const double before = cpu_seconds();
  std::this_thread::sleep_for(500ms);
  const double used = cpu_seconds() - before;
  // A spinning thread would burn the whole half second.
  EXPECT_LT(used, 0.05);
  EXPECT_EQ(sink.size(), 2u);  // the two saves, no firing
}

}  // namespace
}  // namespace corvane
