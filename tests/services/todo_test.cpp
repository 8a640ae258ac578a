#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <fmt/format.h>

#include "base/event_names.hpp"
#include "recording.hpp"
#include "services/scheduler/list_notice.hpp"
#include "services/scheduler/scheduler.hpp"
#include "services/todo/store_tools.hpp"
#include "services/todo/todo.hpp"
#include "tools/executor.hpp"

namespace corvane {
namespace {

using testing::read_text;

class TodoList : public ::testing::Test {
 protected:
  testing::temp_folder dir;
  testing::recording_sink sink;
  std::shared_ptr<TodoStore> store = std::make_shared<TodoStore>();
  std::filesystem::path file = dir.path / "todos.json";
  void SetUp() override { load_todos(*store, file); }
  std::string on_disk() {
    store->file.flush();
    return read_text(file);
  }
};

TEST_F(TodoList, AddTrimsAndAnswersTheStoredText) {
  auto tools = make_store_tools(std::make_shared<Scheduler>(), store);
  EXPECT_EQ(tools->todo_list(), "할 일이 없어요.");
  EXPECT_EQ(tools->todo_add(sink, "  보고서 쓰기\n둘째 줄 \t"), "할 일에 넣었어요: 보고서 쓰기\n둘째 줄");
  EXPECT_EQ(tools->todo_add(sink, " \u3000 "), std::unexpected(std::string("할 일 내용이 비었어요.")));
  auto list = todos_snapshot(*store);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].id.starts_with('t'));
  EXPECT_FALSE(list[0].done);
  EXPECT_EQ(sink.size(), 1u);
}

TEST_F(TodoList, ListTextMarksDoneOnes) {
  auto tools = make_store_tools(std::make_shared<Scheduler>(), store);
  auto open = add_todo(*store, sink, "하나");
  auto done = add_todo(*store, sink, "둘");
  EXPECT_EQ(tools->todo_done(sink, done->id), "끝냈어요: 둘");
  EXPECT_EQ(tools->todo_done(sink, done->id), "끝냈어요: 둘");  // twice is fine
  EXPECT_EQ(tools->todo_list(), "[ ] 하나 (id: " + open->id + ")\n[끝] 둘 (id: " + done->id + ")");
  EXPECT_EQ(tools->todo_done(sink, "t0-0"), std::unexpected(std::string("그 할 일을 못 찾았어요.")));
}

TEST_F(TodoList, ToggleFlipsAndUnknownIdsSendNothing) {
  auto t = add_todo(*store, sink, "a");
  sink.clear();
  EXPECT_TRUE(set_todo_done(*store, sink, t->id, std::nullopt)->done);
  EXPECT_FALSE(set_todo_done(*store, sink, t->id, std::nullopt)->done);
  EXPECT_EQ(sink.size(), 2u);
  EXPECT_FALSE(set_todo_done(*store, sink, "nope", std::nullopt));
  EXPECT_EQ(sink.size(), 2u);
}

TEST_F(TodoList, RemoveSavesEvenWhenNothingMatched) {
  auto t = add_todo(*store, sink, "a");
  sink.clear();
  remove_todo(*store, sink, "nope");
  EXPECT_EQ(sink.size(), 1u);
  remove_todo(*store, sink, t->id);
  EXPECT_EQ(on_disk(), "[]");
  EXPECT_EQ(sink.events().back().first, event_names::todos);
}

// A save whose event is slow to go out holds back a later save from another thread: the page
// ends on the later list, not the older one.
TEST_F(TodoList, TwoSavesAtOnceReachThePageInTheOrderTheyWereTaken) {
  testing::slow_sink slow{sink};
  std::thread first([&] { (void)add_todo(*store, slow, "하나"); });
  while (todos_snapshot(*store).empty()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the first save is sending now
  (void)add_todo(*store, sink, "둘");
  first.join();
  auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().second.size(), 2u) << events.back().second;
}

TEST_F(TodoList, FileKeepsFieldOrderAndLoadsBack) {
  auto t = add_todo(*store, sink, "a");
  EXPECT_EQ(on_disk(), fmt::format(R"([{{"id":"{}","text":"a","done":false,"createdMs":{}}}])", t->id, t->createdMs));
  TodoStore again;
  load_todos(again, file);
  EXPECT_EQ(todos_snapshot(again), todos_snapshot(*store));
}

TEST_F(TodoList, ATodoAfterATimerTakesTheNextNumber) {
  auto reminders = std::make_shared<Scheduler>();
  auto tools = make_store_tools(reminders, store);
  ASSERT_TRUE(tools->set_timer(sink, 5, "차"));
  auto todo = add_todo(*store, sink, "b");
  auto timer = reminders_snapshot(*reminders).at(0);
  auto counter = [](const std::string& id) { return std::stoull(id.substr(id.find('-') + 1)); };
  EXPECT_EQ(counter(todo->id), counter(timer.id) + 1);
}

// A full disk while the list is saved (a small file size limit stands in for it, in a child
// process so the limit touches nothing else): the file keeps the list it had, the failure is
// logged, and once there is room again the list that could not be written reaches the disk
// without waiting for another change, at the latest when the app closes.
TEST(TodoFullDisk, KeepsTheOldFileAndWritesTheListOnceThereIsRoom) {
  testing::temp_folder dir;
  const auto file = dir.path / "todos.json";
  const auto log = dir.path / "log.txt";
  {
    TodoStore first;
    load_todos(first, file);
    testing::recording_sink sink;
    ASSERT_TRUE(add_todo(first, sink, "이미 있던 일"));
    first.file.flush();
  }
  const std::string before = read_text(file);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    if (!std::freopen(log.c_str(), "w", stderr)) ::_exit(4);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit full{256, limit.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &full) != 0) ::_exit(3);
    {
      TodoStore store;
      load_todos(store, file);
      testing::recording_sink sink;
      if (!add_todo(store, sink, std::string(1000, 'x'))) ::_exit(5);
      store.file.flush();
      if (read_text(file) != before) ::_exit(6);  // the old list, whole
      ::setrlimit(RLIMIT_FSIZE, &limit);          // room again; the app then closes
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "6: the old file was touched";
  const std::string logged = read_text(log);
  EXPECT_NE(logged.find("저장하지 못했어요"), std::string::npos) << logged;
  const std::string after = read_text(file);
  EXPECT_NE(after.find("이미 있던 일"), std::string::npos) << after;
  EXPECT_NE(after.find(std::string(1000, 'x')), std::string::npos) << "the list written on the full disk was lost";
}

// The list's folder cannot be written (a file took its place): the to-do stays in the list for
// the retry, but the model hears it is not on disk, the page is told once, and closing the app
// says what was lost.
TEST(TodoUnwritable, TheModelAndThePageHearTheTruthAndClosingLogsTheLoss) {
  testing::temp_folder dir;
  const auto folder = dir.path / "data";
  std::filesystem::create_directories(folder);
  auto todos = std::make_shared<TodoStore>();
  testing::recording_sink page;
  send_list_notices(todos->file, std::shared_ptr<event_sink>(&page, [](event_sink*) {}));
  load_todos(*todos, folder / "todos.json");
  std::filesystem::remove_all(folder);
  testing::write_text(folder, "");
  auto tools = make_store_tools(std::make_shared<Scheduler>(), todos);
  testing::recording_sink sink;
  for (const char* text : {"우유", "빵"}) {
    auto added = tools->todo_add(sink, text);
    ASSERT_FALSE(added) << *added;
    EXPECT_EQ(added.error(), fmt::format("할 일에 넣었어요: {} 하지만 파일에 저장하지 못했어요 (Not a directory). 목록에는 "
                                         "들어 있고 앱이 잠시 뒤 다시 저장해 봐요. 그 전에 앱이 꺼지면 사라질 수 있어요.",
                                         text));
  }
  EXPECT_EQ(todos_snapshot(*todos).size(), 2u);
  const auto events = page.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, event_names::sys);
  EXPECT_EQ(events[0].second.value("ko", ""), "todos.json에 저장하지 못했어요 (Not a directory). 잠시 뒤 다시 저장해 볼게요");
  ::testing::internal::CaptureStderr();
  todos->file.close();
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("앱을 닫아서 이 목록의 바뀐 내용은 저장되지 않았어요"), std::string::npos) << logged;
}

TEST(TodoDamaged, IsKeptAsBadAndAFreshListIsWritten) {
  testing::temp_folder dir;
  auto file = dir.path / "todos.json";
  testing::write_text(file, R"([{"id":"t1","text":"a","done":"no","createdMs":1}])");
  TodoStore store;
  load_todos(store, file);
  store.file.flush();
  EXPECT_TRUE(todos_snapshot(store).empty());
  EXPECT_EQ(read_text(file), "[]");
  EXPECT_EQ(read_text(dir.path / "todos.json.bad"), R"([{"id":"t1","text":"a","done":"no","createdMs":1}])");
}

// One bad record among good ones: the good ones are the list, the file as it was is kept whole
// beside it as .bad (the bad record with it), and the page is told how many were left out.
struct bad_record_case {
  const char* name;
  const char* file;
  std::string text;
  std::vector<std::string> kept;  // the ids in the list after start-up
  std::string ko;
};

class OneBadRecord : public ::testing::TestWithParam<bad_record_case> {};

TEST_P(OneBadRecord, KeepsTheGoodOnesAndSaysHowManyWereLeftOut) {
  const auto& c = GetParam();
  testing::temp_folder dir;
  const auto file = dir.path / c.file;
  testing::write_text(file, c.text);
  testing::recording_sink page;
  auto sink = std::shared_ptr<event_sink>(&page, [](event_sink*) {});
  Scheduler reminders;
  TodoStore todos;
  std::vector<std::string> ids;
  if (std::string(c.file) == "todos.json") {
    send_list_notices(todos.file, sink);
    load_todos(todos, file);
    todos.file.flush();
    for (const auto& t : todos_snapshot(todos)) ids.push_back(t.id);
  } else {
    send_list_notices(reminders.file, sink);
    load_reminders(reminders, file);
    reminders.file.flush();
    for (const auto& r : reminders_snapshot(reminders)) ids.push_back(r.id);
  }
  EXPECT_EQ(ids, c.kept);
  EXPECT_EQ(read_text(dir.path / (std::string(c.file) + ".bad")), c.text) << "the file as it was, bad record and all";
  auto on_disk = nlohmann::json::parse(read_text(file));
  std::vector<std::string> disk_ids;
  for (const auto& r : on_disk) disk_ids.push_back(r.value("id", ""));
  EXPECT_EQ(disk_ids, c.kept) << read_text(file);
  const auto events = page.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, event_names::sys);
  EXPECT_EQ(events[0].second.value("ko", ""), c.ko);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, OneBadRecord,
    ::testing::Values(
        bad_record_case{"TodoWithANumberForText", "todos.json",
                        R"([{"id":"t1","text":"우유","done":false,"createdMs":1},{"id":"t2","text":42,"done":false,"createdMs":2},)"
                        R"({"id":"t3","text":"빵","done":true,"createdMs":3}])",
                        {"t1", "t3"},
                        "todos.json에서 읽지 못한 항목 1개를 빼고 나머지로 시작했어요. 원래 파일은 todos.json.bad(으)로 남겨 두었어요"},
        bad_record_case{"ReminderWithATextTime", "reminders.json",
                        R"([{"id":"r1","label":"회의","kind":"reminder","atMs":4102444800000,"totalMs":0},)"
                        R"({"id":"r2","label":"점심","kind":"reminder","atMs":"12:00","totalMs":0},7,)"
                        R"({"id":"r3","label":"차","kind":"timer","atMs":4102444900000,"totalMs":60000}])",
                        {"r1", "r3"},
                        "reminders.json에서 읽지 못한 항목 2개를 빼고 나머지로 시작했어요. 원래 파일은 reminders.json.bad(으)로 남겨 두었어요"},
        bad_record_case{"EveryRecordBad", "todos.json", R"([{"id":"t1","text":"a","done":"no","createdMs":1}])", {},
                        "todos.json을 읽지 못해 todos.json.bad(으)로 옮겨 두고 빈 목록으로 시작했어요"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreTools, ReminderToolsAnswerInKoreanAndStore) {
  testing::recording_sink sink;
  auto reminders = std::make_shared<Scheduler>();
  auto tools = make_store_tools(reminders, std::make_shared<TodoStore>());
  auto answer = tools->set_reminder(sink, "2099-01-02T03:04", "회의");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ends_with("에 '회의' 알려 줄게요.")) << *answer;
  EXPECT_EQ(tools->set_reminder(sink, "언젠가", ""),
            std::unexpected(std::string("시각을 못 알아들었어요. \"18:30\"처럼 알려 주세요.")));
  EXPECT_EQ(tools->set_timer(sink, 0, ""), std::unexpected(std::string("1분에서 24시간 사이로 알려 주세요.")));
  EXPECT_EQ(reminders_snapshot(*reminders).size(), 1u);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The tools as the agent calls them: through the executor, with the turn's stores.
TEST(StoreToolsThroughTheExecutor, AnswerAndRefuseWithoutAnApp) {
  testing::recording_sink sink;
  auto todos = std::make_shared<TodoStore>();
  auto turn = std::make_shared<TurnContext>();
  turn->app = &sink;
  turn->stores = make_store_tools(std::make_shared<Scheduler>(), todos);
  auto call = [&](std::string name, nlohmann::json input) {
    asio::io_context io;
    auto done = asio::co_spawn(io, execute_tool(turn, ToolCall{"cc-1", std::move(name), std::move(input)}),
                               asio::use_future);
    io.run();
    auto outcome = done.get();
    return std::pair{outcome.ok, outcome.content.at(0).value("text", "")};
  };
  EXPECT_EQ(call("todo_add", {{"text", " 우유 "}}), std::pair(true, std::string("할 일에 넣었어요: 우유")));
  EXPECT_EQ(call("todo_done", {{"id", todos_snapshot(*todos).at(0).id}}), std::pair(true, std::string("끝냈어요: 우유")));
  EXPECT_EQ(call("set_timer", {{"minutes", "5"}}), std::pair(false, std::string("1분에서 24시간 사이로 알려 주세요.")));
  EXPECT_TRUE(call("set_timer", {{"minutes", 5}}).second.ends_with("에 '타이머' 알려 줄게요."));
  EXPECT_EQ(call("todo_add", nlohmann::json::object()).second, "할 일 내용이 비었어요.");
  turn->app = nullptr;
  EXPECT_EQ(call("todo_list", nlohmann::json::object()), std::pair(false, std::string("앱이 아직 준비되지 않았어요")));
}

}  // namespace
}  // namespace corvane
