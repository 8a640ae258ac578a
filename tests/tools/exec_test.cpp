/*
 * Runs execute_tool as a turn does, from the tool call through the question to the user, the file
 * or shell work and the control job, and checks the reply together with the events the sink
 * recorded. A call that needs a yes blocks until answer_confirm names its call id, so those tests
 * put the call on a second thread, wait for the confirm event and then answer. The turn carries
 * state from one call to the next: answers already given, the record of calls, the target window
 * and the job slot. Tests of the control job rely on that to build up steps and failures, and a
 * fresh turn starts over.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <future>

#include "tools/executor.hpp"
#include "agent/tool_commands.hpp"
#include "platform/process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recorded_trash.hpp"
#include "support.hpp"

namespace corvane {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::first_text;

// An ended job repeats its closing text to later control calls, so these are compared more than
// once within a test.
constexpr const char* kStepLimitText =
    "조종 단계 한도(60)에 닿아서 멈췄어요. 여기까지 한 일을 사용자에게 한 줄로 알리고, 이어서 할지 물어보세요.";
constexpr const char* kStuckText = "같은 칸에서 3번 연달아 안 돼서 멈췄어요. 무엇이 안 됐는지 사용자에게 한 줄로 알리세요.";
constexpr const char* kNoTargetText = "조종할 창이 없어요. window_list로 창을 보고 window_target으로 골라 주세요.";
constexpr const char* kUnavailable = "화면 조종은 Windows에서만 돼요.";

class Executor : public ::testing::Test {
 protected:
  // Declared before turn, which is given its address: members are destroyed in reverse order, so
  // the sink outlives the fixture's hold on the turn.
  testing::recording_sink sink;
  std::shared_ptr<TurnContext> turn = testing::make_turn(&sink);

  // Blocks until the coroutine is done. The fixed id cc-x is the one the tests hand to
  // answer_confirm.
  ToolOutcome run(std::string name, json input = json::object()) {
    return testing::run_co(execute_tool(turn, ToolCall{"cc-x", std::move(name), std::move(input)}));
  }
  // Counts what has been recorded so far, which lets a test poll it while a call is still waiting
  // on another thread.
  std::size_t count(std::string_view kind) {
    auto kinds = sink.kinds();
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
  }
};

TEST_F(Executor, EscalateAndCantDoAnswerThemselves) {
  auto up = run("escalate", json{{"reason", "hard"}});
  EXPECT_TRUE(up.ok);
  EXPECT_EQ(first_text(up), "더 깊게 생각할게요.");
  // The input is a bare number and not an object; the tool must still give its answer.
  auto cant = run("cant_do", 42);
  EXPECT_FALSE(cant.ok);
  EXPECT_TRUE(first_text(cant).starts_with("Corvane은 아직 이 일을 못 해요."));
}

TEST_F(Executor, UnknownNameIsRefusedByName) {
  auto out = run("warp_drive");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(first_text(out), "'warp_drive' 기능은 이 PC에서 쓸 수 없어요.");
}

TEST_F(Executor, AppBoundToolsRefuseWithoutAnApp) {
  turn->app = nullptr;
  for (auto name : {"todo_add", "todo_list", "todo_done", "set_timer", "set_reminder"})
    EXPECT_EQ(first_text(run(name, json{{"minutes", "5"}})), "앱이 아직 준비되지 않았어요") << name;
  EXPECT_EQ(first_text(run("open_path", json{{"path", "/tmp"}})), "앱이 아직 준비되지 않았어요");
}

TEST_F(Executor, ListDirRunsTheBodyOnTheBlockingPool) {
  testing::temp_folder dir;
  std::ofstream(dir.path / "hello.txt") << "hi";
  asio::thread_pool pool(1);
  // Must be set before the call, as the turn's executor decides where the body runs.
  turn->blocking = pool.get_executor();
  auto out = run("list_dir", json{{"path", dir.path.string()}});
  EXPECT_TRUE(out.ok);
  EXPECT_NE(first_text(out).find("hello.txt"), std::string::npos);
}

// delete_path resolves its path once, before the question: nothing there is answered without
// asking, and the question names the entry the kernel reaches ("d/lnk/.." through the link),
// which is the one the trash would get. Every question here is answered no.
TEST_F(Executor, DeletePathAsksAboutTheEntryItWouldTrash) {
  testing::temp_folder dir;
  // The question shows the resolved path, so the expected text has to start from the canonical
  // root in case the temporary folder itself lies behind a link.
  const auto root = std::filesystem::canonical(dir.path).string();
  std::filesystem::create_directories(dir.path / "d");
  std::filesystem::create_directories(dir.path / "other/sub");
  std::ofstream(dir.path / "other/victim") << "x";
  // The target is relative to d, so d/lnk is other/sub and d/lnk/.. is other. The path
  // d/lnk/../victim therefore reaches other/victim. Cancelling "lnk/.." as text would give
  // d/victim, which does not exist.
  std::filesystem::create_symlink("../other/sub", dir.path / "d/lnk");
  struct row {
    std::string path;
    std::string asked;   // the question's detail; empty: not asked
    std::string answer;
  } rows[] = {
      {(dir.path / "missing").string(), "", "그 파일이 없어요."},
      {(dir.path / "d").string() + "/lnk/../victim", root + "/other/victim", "사용자가 거절했거나 답이 없어서 하지 않았어요."},
  };
  for (const auto& r : rows) {
    // Hands back both the question's detail and the outcome, so a row can tell "answered without
    // asking" from "asked and refused".
    const auto run = testing::run_answering_no(turn, sink, ToolCall{"cc-d", "delete_path", json{{"path", r.path}}});
    EXPECT_EQ(run.asked, r.asked) << r.path;
    EXPECT_EQ(first_text(run.outcome), r.answer) << r.path;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path / "other/victim"));
}

// A name holding a line feed or another control character is refused before the question, so
// the user is never asked about a name they could not read whole, and nothing is written.
TEST_F(Executor, WriteFileRefusesControlCharactersBeforeAsking) {
  testing::temp_folder dir;
  const std::string refused = "파일 이름에 줄바꿈 같은 제어 문자는 넣을 수 없어요. 다른 이름으로 알려 주세요.";
  // Covers more than bytes below 0x20: 0x7F is DEL, and C2 85 is the UTF-8 form of the control
  // character U+0085, neither of which such a byte test would catch. The last name has its line
  // feed at the very end, where trimming could hide it.
  for (const std::string name : {"line\nfeed.txt", "tab\there.txt", "del\x7f.txt", "c1\xC2\x85next.txt", "end.txt\n"}) {
    const auto path = (dir.path / name).string();
    // The helper would say no to a question, which also writes nothing. The empty asked and the
    // specific text below are what show the refusal came first.
    const auto run = testing::run_answering_no(turn, sink, ToolCall{"cc-w", "write_file", json{{"path", path}, {"text", "x"}}});
    EXPECT_EQ(run.asked, "") << "asked about " << path;
    EXPECT_FALSE(run.outcome.ok) << path;
    EXPECT_EQ(first_text(run.outcome), refused) << path;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "a refused name was written";
}

TEST_F(Executor, OverwriteAsksWithConfirmOnAndWritesWhenYes) {
  testing::temp_folder dir;
  auto file = dir.path / "a.txt";
  std::ofstream(file) << "old";
  // The call waits for an answer, so running it on this thread would never get as far as
  // answer_confirm.
  auto done = std::async(std::launch::async,
                         [&] { return run("write_file", json{{"path", file.string()}, {"text", "new"}}); });
  // An answer needs a question to belong to, so wait for the event first. The loop gives up after
  // 500 tries to keep a missing question from hanging it here.
  for (int i = 0; i < 500 && count("confirm") == 0; ++i) std::this_thread::sleep_for(1ms);
  answer_confirm(*turn->confirmations, "cc-x", true);
  EXPECT_TRUE(done.get().ok);
  EXPECT_EQ(testing::read_file_text(file), "new");

  // Without the question the old file is not lost: it goes to the trash, and the model hears so.
  testing::replaced_files().take_all();
  turn->confirm_on = false;
  auto quiet = run("write_file", json{{"path", file.string()}, {"text", "newer"}});
  EXPECT_TRUE(quiet.ok);
  EXPECT_EQ(first_text(quiet), "저장했어요: " + file.string() + " (예전 파일은 휴지통으로 옮겼어요)");
  // Still the one question from the first write.
  EXPECT_EQ(count("confirm"), 1u);
  EXPECT_EQ(testing::read_file_text(file), "newer");
  // The trash receives what the file held just before this write, which is "new" and no longer
  // "old".
  EXPECT_EQ(testing::replaced_files().take_all(),
            (std::vector<std::pair<std::string, std::string>>{{file.string(), "new"}}));
}

// Within one question an answered question is not asked again (the deeper model redoing a step of
// the quick one), a yes and a no alike; the record keeps what ran, cut short, for the hand-over.
TEST_F(Executor, AQuestionAnsweredInThisTurnIsNotAskedAgain) {
  testing::temp_folder dir;
  const auto kept = dir.path / "kept.txt", replaced = dir.path / "replaced.txt";
  std::ofstream(kept) << "keep";
  std::ofstream(replaced) << "old";
  const auto answering = [&](const std::filesystem::path& file, bool yes) {
    auto done = std::async(std::launch::async, [&] {
      // Long enough to go past the cut checked on the record below.
      return run("write_file", json{{"path", file.string()}, {"text", std::string(1000, 'x')}});
    });
    const std::size_t asked = count("confirm");
    for (int i = 0; i < 500 && count("confirm") == asked; ++i) std::this_thread::sleep_for(1ms);
    answer_confirm(*turn->confirmations, "cc-x", yes);
    return done.get();
  };
  EXPECT_TRUE(answering(replaced, true).ok);
  EXPECT_FALSE(answering(kept, false).ok);
  ASSERT_EQ(count("confirm"), 2u);
  // The text differs from the first call's, so the remembered answer does not depend on what is
  // written.
  EXPECT_TRUE(run("write_file", json{{"path", replaced.string()}, {"text", "again"}}).ok);
  EXPECT_EQ(first_text(run("write_file", json{{"path", kept.string()}, {"text", "again"}})),
            "사용자가 거절했거나 답이 없어서 하지 않았어요.");
  EXPECT_EQ(count("confirm"), 2u) << "asked again";
  EXPECT_EQ(testing::read_file_text(kept), "keep");
  EXPECT_EQ(testing::read_file_text(replaced), "again");

  std::lock_guard guard(turn->record_lock);
  // Two answered calls and two repeats. A refused call is recorded as well, with ok false.
  ASSERT_EQ(turn->record.calls.size(), 4u);
  const auto& first = turn->record.calls[0];
  EXPECT_EQ(first.name, "write_file");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.result, "저장했어요: " + replaced.string() + " (예전 파일은 휴지통으로 옮겼어요)");
  EXPECT_TRUE(first.input.ends_with("…")) << "a long argument is cut short";
  // The limit is 400 bytes for the argument, with the ellipsis coming on top; it takes three bytes
  // in UTF-8.
  EXPECT_LE(first.input.size(), 400u + std::string("…").size());
  EXPECT_FALSE(turn->record.calls[1].ok);
}

// The command runs for real through /bin/sh once allowed; each of these removed or emptied its
// file without a question before. A "no" leaves the file as it was.
TEST_F(Executor, CommandsThatDeleteOrEmptyAFileWaitForTheUsersYes) {
  testing::temp_folder dir;
  asio::thread_pool pool(1);
  turn->blocking = pool.get_executor();
  // Even with confirmations off these commands ask, unlike a plain overwrite, which goes through
  // quietly because the old file is kept.
  turn->confirm_on = false;
  const std::string f = (dir.path / "notes.txt").string(), lock = (dir.path / "lock").string();
  // Returns nothing because ASSERT_TRUE may be used only in a void function. A failed assertion
  // leaves this lambda and not the whole test.
  auto ask_and_answer = [&](const std::string& command, bool yes) {
    // Taken before the call starts, so a question that comes up at once still counts as new.
    std::size_t asked_before = count("confirm");
    auto done = std::async(std::launch::async, [&] { return run("run_command", json{{"command", command}}); });
    ASSERT_TRUE(testing::eventually([&] { return count("confirm") > asked_before; })) << command;
    answer_confirm(*turn->confirmations, "cc-x", yes);
    auto out = done.get();
    if (!yes) {
      EXPECT_EQ(first_text(out), "사용자가 거절했거나 답이 없어서 하지 않았어요.") << command;
    }
  };
  // In none of these is rm simply the first word: it hides in a default expansion, an alias,
  // another program's arguments or a quoted script. The last two have no rm at all, one emptying
  // the file through a redirection and one deleting with gio. They share a turn and a file, yet
  // each asks anew, so a no to one line does not answer another.
  for (const std::string& command : {"${X:-rm} -f " + f, "alias r=rm\nr -f " + f, "flock " + lock + " rm -f " + f,
                                     "script -qc 'rm -f " + f + "' /dev/null", "echo > \"${OUT:-" + f + "}\"",
                                     "gio remove " + f}) {
    // Written afresh for each line, so a command that got through does not affect the next row.
    std::ofstream(f) << "keep";
    ask_and_answer(command, false);
    EXPECT_EQ(testing::read_file_text(f), "keep") << command;
  }
  // A new question asks again: the no above answered the last one.
  turn = testing::make_turn(&sink);
  turn->blocking = pool.get_executor();
  turn->confirm_on = false;
  ask_and_answer("flock " + lock + " rm -f " + f, true);
  // The file being gone shows that the allowed command really ran.
  EXPECT_FALSE(std::filesystem::exists(f));
}

// With confirmations off, a line that writes over a file asks nothing and loses nothing: the old
// file is in the trash and a copy of it in place, which the command reads (sort sorts what it
// found). When the trash refuses, the line does not run at all.
TEST_F(Executor, ACommandWritingOverAFileKeepsTheOldOneInTheTrash) {
  testing::temp_folder dir;
  turn->confirm_on = false;
  auto& trash = testing::replaced_files();
  // The log is shared beyond this test, so entries from earlier ones are dropped first.
  trash.take_all();
  const std::string notes = (dir.path / "notes.txt").string();
  std::ofstream(notes) << "b\na\n";
  // Reads and writes the same file. A sorted result is possible only if the old content was still
  // at its path when the command started.
  const std::string sort = "sort -o '" + notes + "' '" + notes + "'";
  auto sorted = testing::run_answering_no(turn, sink, ToolCall{"cc-x", "run_command", json{{"command", sort}}});
  // The helper answers no, so a question would have stopped the command; the empty detail rules
  // that out directly.
  EXPECT_EQ(sorted.asked, "") << "a question was asked";
  EXPECT_TRUE(sorted.outcome.ok) << first_text(sorted.outcome);
  EXPECT_EQ(testing::read_file_text(notes), "a\nb\n");
  EXPECT_EQ(trash.take_all(), (std::vector<std::pair<std::string, std::string>>{{notes, "b\na\n"}}));

  // The reason given here comes back in parentheses at the end of the reply.
  trash.refuse("Unable to find or create trash directory");
  const std::string echo = "echo new > '" + notes + "'";
  auto out = testing::run_answering_no(turn, sink, ToolCall{"cc-x", "run_command", json{{"command", echo}}}).outcome;
  // Lifted before the checks, so a failing one cannot leave the shared trash refusing in later
  // tests.
  trash.refuse(std::nullopt);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(first_text(out), "예전 파일을 휴지통에 남겨 두지 못해서 실행하지 않았어요: " + notes +
                                 " (Unable to find or create trash directory)");
  // The shell empties the target of > before echo runs, so unchanged text means the line was never
  // started.
  EXPECT_EQ(testing::read_file_text(notes), "a\nb\n");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"}) << "no copy is left beside it";
}

// In-place editors write over their files as any other overwrite: with confirmations off no
// question, the old file in the trash, and the edit made on the copy left in its place.
TEST_F(Executor, InPlaceEditsKeepTheOldFileInTheTrash) {
  testing::temp_folder dir;
  turn->confirm_on = false;
  auto& trash = testing::replaced_files();
  trash.take_all();
  const std::string config = (dir.path / "config.ini").string();
  const std::string quoted = "'" + config + "'";
  // Each pair holds the program to look for and the line to run, and each line turns key=old into
  // key=new.
  const std::pair<const char*, std::string> rows[] = {
      {"sed", "sed -i 's/old/new/' " + quoted},
      {"sed", "sed -i.bak -e 's/old/new/' " + quoted},
      {"perl", "perl -pi -e 's/old/new/' " + quoted},
      {"python3", "python3 -c \"import fileinput\nfor line in fileinput.input(" + quoted +
                      ", inplace=True):\n    print(line.replace('old', 'new'), end='')\""},
  };
  for (const auto& [program, line] : rows) {
    // A program that is not installed is passed over, so the test covers what the machine has.
    if (!platform::find_on_path(program)) continue;
    std::ofstream(config) << "key=old\n";
    auto edited = testing::run_answering_no(turn, sink, ToolCall{"cc-x", "run_command", json{{"command", line}}});
    EXPECT_EQ(edited.asked, "") << line;
    EXPECT_TRUE(edited.outcome.ok) << line << ": " << first_text(edited.outcome);
    EXPECT_EQ(testing::read_file_text(config), "key=new\n") << line;
    // take_all also empties the log, which is why each row can expect exactly one entry. The entry
    // is for the edited file, also with -i.bak, where sed writes a backup of its own.
    EXPECT_EQ(trash.take_all(), (std::vector<std::pair<std::string, std::string>>{{config, "key=old\n"}})) << line;
  }
}

TEST_F(Executor, TheSixtyFirstControlCallEndsTheJobAtTheStepLimit) {
  // Each call fails on its own key (no target window), so no run of three builds up.
  for (int id = 1; id <= 60; ++id) {
    auto out = run("ui_click", json{{"id", id}});
    ASSERT_EQ(first_text(out), kNoTargetText) << id;
  }
  // The first control call opens the job and the other 59 join it.
  EXPECT_EQ(count("job_start"), 1u);
  EXPECT_EQ(count("job_step"), 60u);
  // Refused before it counts as a step, so job_step stays at 60 below.
  auto limit = run("ui_click", json{{"id", 61}});
  EXPECT_FALSE(limit.ok);
  EXPECT_EQ(first_text(limit), kStepLimitText);
  // window_list needs no target window, yet it gets the limit text too: an ended job turns away
  // other tools as well and emits no second job_end.
  auto later = run("window_list");
  EXPECT_EQ(first_text(later), kStepLimitText);
  auto events = sink.agent_events();
  EXPECT_EQ(count("job_end"), 1u);
  EXPECT_EQ(events.back(), (json{{"t", "job_end"}, {"reason", "limit"}}));
  EXPECT_EQ(count("job_step"), 60u);
}

TEST_F(Executor, ThreeFailuresOnOneKeyEndTheJobAsStuck) {
  // With a target set, the call gets past the no-target refusal and fails with the unavailable
  // text instead.
  turn->target_window = 7;
  EXPECT_EQ(first_text(run("screen_look")), kUnavailable);
  EXPECT_EQ(first_text(run("screen_look")), kUnavailable);
  auto third = run("screen_look");
  // The third reply keeps its own error in front and adds the stuck text after it, so the model
  // learns both what failed and that the job is over.
  ASSERT_EQ(third.content.size(), 2u);
  EXPECT_EQ(third.content[0]["text"], kUnavailable);
  EXPECT_EQ(third.content[1]["text"], kStuckText);
  EXPECT_EQ(sink.agent_events().back(), (json{{"t", "job_end"}, {"reason", "stuck"}}));
  EXPECT_EQ(first_text(run("window_list")), kStuckText);
  EXPECT_EQ(count("job_end"), 1u);
}

TEST_F(Executor, ASuccessResetsTheFailureRun) {
  // The run goes 1, 2, back to 0 at window_list, then 1, 2. The fifth failure is thus only the
  // third in a row and ends the job, which shows as a second content part.
  turn->target_window = 7;
  run("screen_look");
  run("screen_look");
  EXPECT_TRUE(run("window_list").ok);  // "열린 창이 없어요." is a success
  run("screen_look");
  run("screen_look");
  EXPECT_EQ(count("job_end"), 0u);
  EXPECT_EQ(run("screen_look").content.size(), 2u);
}

TEST_F(Executor, FailuresOnOtherKeysBreakTheRun) {
  // The id is part of the key. The run goes 1, 2 on id 4, then 1 on id 5, then 1 again on id 4, so
  // it never reaches three.
  run("ui_click", json{{"id", 4}});
  run("ui_click", json{{"id", 4}});
  run("ui_click", json{{"id", 5}});
  run("ui_click", json{{"id", 4}});
  EXPECT_EQ(count("job_end"), 0u);
}

TEST_F(Executor, TheJobEndsAfterTenMinutes) {
  // Opens the job, so the slot has a start time to move.
  run("window_list");
  {
    std::lock_guard guard(turn->job_slot->lock);
    // One second past ten minutes, set by moving the start back so the test need not wait.
    turn->job_slot->job->started -= 601s;
  }
  auto out = run("window_list");
  EXPECT_EQ(first_text(out), "조종한 지 10분이 넘어서 멈췄어요. 여기까지 한 일을 사용자에게 한 줄로 알리고, 이어서 할지 물어보세요.");
  // The same reason as for the step limit; the two differ in the text the model gets.
  EXPECT_EQ(sink.agent_events().back(), (json{{"t", "job_end"}, {"reason", "limit"}}));
}

TEST_F(Executor, StopJobEndsTheJobOnceAndDrainsQuestions) {
  AgentState state;
  // The turn has to come from this state, because stop_job finds the job through the state and not
  // through the turn.
  turn = make_turn_context(state, &sink);
  run("window_list");
  stop_job(state, &sink);
  EXPECT_EQ(sink.agent_events().back(), (json{{"t", "job_end"}, {"reason", "stopped"}}));
  // The job has already ended, so a second stop adds no event.
  stop_job(state, &sink);
  EXPECT_EQ(count("job_end"), 1u);
  EXPECT_EQ(first_text(run("window_list")),
            "사용자가 조종을 멈췄어요. 더 조종하지 말고, 여기까지 한 일을 한 줄로 알리고 끝내세요.");
  EXPECT_EQ(count("job_end"), 1u);
}

TEST_F(Executor, TheTurnsEndClosesAnOpenJobAsDoneButNotAnEndedOne) {
  run("window_list");
  job_guard_drop(*turn->job_slot, &sink);
  EXPECT_EQ(sink.agent_events().back(), (json{{"t", "job_end"}, {"reason", "done"}}));
  // The slot is empty again, so the calls below open a new job instead of hitting the ended one.
  EXPECT_FALSE(turn->job_slot->job);
  turn->target_window = 7;
  for (int i = 0; i < 3; ++i) run("screen_look");  // ends as stuck
  job_guard_drop(*turn->job_slot, &sink);
  // One from the first job's normal end and one from getting stuck. Dropping the already ended job
  // adds none.
  EXPECT_EQ(count("job_end"), 2u);
  EXPECT_EQ(sink.agent_events().back()["reason"], "stuck");
}

// Start-up records the island once; a turn made before that has none to leave out.
TEST(MakeTurnContext, CarriesTheIslandForScreenPictures) {
  AgentState state;
  EXPECT_EQ(make_turn_context(state, nullptr)->island_window, 0u);
  state.island_window = 0x4200017;
  EXPECT_EQ(make_turn_context(state, nullptr)->island_window, 0x4200017u);
}

TEST(StopJob, WithoutAJobEmitsNothing) {
  testing::recording_sink sink;
  AgentState state;
  stop_job(state, &sink);
  EXPECT_TRUE(sink.agent_events().empty());
}

// A backend whose screen shows a send button, for the control questions.
class send_button_backend : public NoControlBackend {
 public:
  control_result<ScreenLook> screen_look(window_handle, std::uint32_t) override {
    ScreenLook look;
    look.title = "메일";
    look.elements.push_back(UiElement{"보내기", std::nullopt, 0, 0, 10, 10, 3, true, ElementKind::button});
    look.elements.push_back(UiElement{"제목", std::nullopt, 0, 20, 10, 10, 4, true, ElementKind::input});
    return look;
  }
  control_result<void> ui_click(window_handle, ClickTarget) override { return {}; }
  control_result<void> ui_key(window_handle, std::string) override { return {}; }
  std::vector<WindowInfo> window_list() override { return {{"메일", "", 7}}; }
};

TEST_F(Executor, ClickOnADangerousElementAsksAndARefusalIsNotAFailure) {
  turn->backend = std::make_shared<send_button_backend>();
  turn->target_window = 7;
  // The look stores the elements in the job. The click is judged by the element stored under its
  // id, so reading the screen comes first.
  ASSERT_TRUE(run("screen_look").ok);
  EXPECT_TRUE(run("ui_click", json{{"id", 4}}).ok);  // the subject field: no question
  EXPECT_EQ(count("confirm"), 0u);

  auto click = std::async(std::launch::async, [&] { return run("ui_click", json{{"id", 3}}); });
  for (int i = 0; i < 500 && count("confirm") == 0; ++i) std::this_thread::sleep_for(1ms);
  answer_confirm(*turn->confirmations, "cc-x", false);
  auto out = click.get();
  EXPECT_EQ(first_text(out), "사용자가 거절했거나 답이 없어서 하지 않았어요. 다른 길이 없으면 여기서 멈추고 알려 주세요.");
  auto events = sink.agent_events();
  // Other events surround the question, so it is searched by kind and not by position.
  auto confirm = std::find_if(events.begin(), events.end(), [](const json& e) { return e["t"] == "confirm"; });
  EXPECT_EQ((*confirm)["title"], "'보내기' 버튼을 누를까요?");
  EXPECT_EQ((*confirm)["detail"], "메일");
  std::lock_guard guard(turn->job_slot->lock);
  // A no from the user must not count towards the three failures that end a job as stuck.
  EXPECT_EQ(turn->job_slot->job->failure_run, 0);
}

TEST_F(Executor, EnterAsksOnlyWhenTheScreenHasADangerousButton) {
  turn->backend = std::make_shared<send_button_backend>();
  turn->target_window = 7;
  // Asks nothing although the key includes Enter, because the job holds no elements to judge by.
  EXPECT_TRUE(run("ui_key", json{{"keys", "ctrl + Enter"}}).ok);  // nothing read yet: no question
  ASSERT_TRUE(run("screen_look").ok);
  // Mixed case, spaces and a trailing blank still have to be recognised as Enter.
  auto key = std::async(std::launch::async, [&] { return run("ui_key", json{{"keys", "Ctrl + ENTER "}}); });
  for (int i = 0; i < 500 && count("confirm") == 0; ++i) std::this_thread::sleep_for(1ms);
  answer_confirm(*turn->confirmations, "cc-x", true);
  EXPECT_TRUE(key.get().ok);
  EXPECT_EQ(count("confirm"), 1u);
  // The button is still on the screen, but Tab does not set it off, so no question comes.
  EXPECT_TRUE(run("ui_key", json{{"keys", "Tab"}}).ok);
  EXPECT_EQ(count("confirm"), 1u);
}

}  // namespace
}  // namespace corvane
