// What a question costs in won, and the month's total in ledger.json.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "base/lang.hpp"

#include "agent/api/cost.hpp"
#include "../tools/support.hpp"

namespace corvane::api {
namespace {

struct cost_row {
  const char* name;
  std::vector<ModelUsage> usage;
  double rate;
  double won;
};

class Cost : public ::testing::TestWithParam<cost_row> {};

TEST_P(Cost, FollowsThePriceTable) { EXPECT_NEAR(turn_cost_krw(GetParam().usage, GetParam().rate), GetParam().won, 1e-9); }

INSTANTIATE_TEST_SUITE_P(
    Rows, Cost,
    ::testing::Values(
        // 100000 input tokens in all is still the lower haiku price; one more takes the higher.
        cost_row{"haiku_at_threshold", {{"claude-haiku-5-5", {60000, 1000, 30000, 10000}}}, 1400, 11.27},
        cost_row{"haiku_over_threshold", {{"claude-haiku-5-5", {60001, 1000, 30000, 10000}}}, 1400, 56.3507},
        cost_row{"escalated_two_records",
                 {{"claude-haiku-5-5", {1000, 100, 0, 0}}, {"claude-sonnet-5-5", {1000, 100, 0, 0}}},
                 1000,
                 (1000 * 0.1 + 100 * 0.5) / 1e6 * 1000 + (1000 * 2.0 + 100 * 10.0) / 1e6 * 1000},
        cost_row{"sonnet_before_opus", {{"sonnet-opus", {1000000, 0, 0, 0}}}, 1, 2.0},
        cost_row{"opus", {{"claude-opus-x", {0, 1000000, 0, 0}}}, 1, 20.0},
        cost_row{"unknown_model", {{"mystery", {1000000, 1000000, 0, 0}}}, 1, 12.0},
        cost_row{"zero_rate", {{"claude-sonnet-5-5", {5000, 5000, 5000, 5000}}}, 0, 0.0},
        cost_row{"no_usage", {}, 1400, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

class LedgerFile : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  std::filesystem::path path = temp.path / "data" / "ledger.json";
  void write(const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::string text() { return testing::read_file_text(path); }
};

TEST_F(LedgerFile, AddsWithinTheMonthAndStartsAgainInANewOne) {
  ledger_file ledger(path);  // its folder does not exist yet
  EXPECT_DOUBLE_EQ(ledger.add(10, "2026-11").total, 10);
  EXPECT_DOUBLE_EQ(ledger.add(2.5, "2026-11").total, 12.5);
  EXPECT_EQ(text(), R"({"month":"2026-11","krw":12.5})");
  write(R"({"month":"2026-11","krw":987654.25})");
  EXPECT_DOUBLE_EQ(ledger.add(12, "2026-12").total, 12);
  EXPECT_EQ(text(), R"({"month":"2026-12","krw":12.0})");
  EXPECT_DOUBLE_EQ(ledger.month_spend("2026-12"), 12);
  EXPECT_DOUBLE_EQ(ledger.month_spend("2027-01"), 0);
  EXPECT_DOUBLE_EQ(ledger.add(0, "2026-12").total, 12);
}

TEST_F(LedgerFile, ADamagedLedgerCountsAsNoSpendAndIsSetAsideOnTheNextWrite) {
  write("this is not JSON");
  ledger_file ledger(path);
  EXPECT_DOUBLE_EQ(ledger.month_spend("2026-12"), 0);
  EXPECT_DOUBLE_EQ(ledger.add(3, "2026-12").total, 3);
  EXPECT_EQ(text(), R"({"month":"2026-12","krw":3.0})");
  EXPECT_EQ(testing::read_file_text(temp.path / "data" / "ledger.json.bad"), "this is not JSON");
}

// A data folder that cannot take the ledger (a file stands where it goes: as root no mode bars
// writing), and the state folder where the unsaved spend waits.
class UnsavedSpend : public LedgerFile {
 protected:
  std::filesystem::path data = temp.path / "data";
  std::filesystem::path unsaved = temp.path / "state" / "ledger-unsaved.json";
  std::string month = current_month();
  ledger_file fresh() const { return ledger_file(path, unsaved); }
  void block(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "x";
  }
  void unblock(const std::filesystem::path& folder) { std::filesystem::remove(folder); }
  void write_unsaved(const std::string& text) {
    std::filesystem::create_directories(unsaved.parent_path());
    std::ofstream(unsaved) << text;
  }
};

// The question's cost is recorded by another process that then ends, as the app ends: by a normal
// quit or killed. The app started again reads the spend back and adds it at its first save that
// succeeds, once.
TEST_F(UnsavedSpend, OutlivesTheAppThatCouldNotSaveIt) {
  struct row {
    const char* name;
    bool killed;
  };
  for (const row& r : {row{"quit", false}, row{"kill -9", true}}) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove_all(temp.path / "state");
    block(data);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_ends[0]);
      ledger_update update = fresh().add(750, month);
      const std::string notice = update.unwritten.value_or("saved") + "|" + std::to_string(update.total);
      (void)!::write(pipe_ends[1], notice.data(), notice.size());
      ::close(pipe_ends[1]);
      if (r.killed) ::raise(SIGKILL);
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string notice;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) notice.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(r.killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status), true) << status;
    EXPECT_NE(notice.find("다음에 저장할 때 더해 둘게요.|750"), std::string::npos) << notice;

    EXPECT_DOUBLE_EQ(fresh().month_spend(month), 750) << "the restarted app shows the unsaved spend";
    unblock(data);
    EXPECT_DOUBLE_EQ(fresh().add(250, month).total, 1000);
    EXPECT_EQ(text(), R"({"month":")" + month + R"(","krw":1000.0})");
    EXPECT_DOUBLE_EQ(fresh().add(0, month).total, 1000) << "added once";
    EXPECT_DOUBLE_EQ(fresh().month_spend(month), 1000);
    std::filesystem::remove(path);
  }
}

// A crash between saving the ledger and forgetting the unsaved spend, or before the save: the
// spend is in the month's total exactly once either way.
TEST_F(UnsavedSpend, ACrashMidSaveCountsItOnce) {
  struct row {
    const char* name;
    std::string ledger, unsaved;
    double spend;
  };
  const std::string key = R"({")" + path.native() + R"(":)";
  const row rows[] = {
      {"crashed after the save", R"({"month":")" + month + R"(","krw":1000.0})",
       key + R"({"month":")" + month + R"(","krw":750.0,"adding":1000.0}})", 1000},
      {"crashed before the save", R"({"month":")" + month + R"(","krw":250.0})",
       key + R"({"month":")" + month + R"(","krw":750.0,"adding":1000.0}})", 1000},
      {"waiting, no save begun", R"({"month":")" + month + R"(","krw":250.0})",
       key + R"({"month":")" + month + R"(","krw":750.0}})", 1000},
      {"of an earlier month", R"({"month":")" + month + R"(","krw":250.0})", key + R"({"month":"1999-01","krw":750.0}})", 250},
      {"of another ledger", R"({"month":")" + month + R"(","krw":250.0})",
       R"({"/elsewhere/ledger.json":{"month":")" + month + R"(","krw":750.0}})", 250},
      {"damaged", R"({"month":")" + month + R"(","krw":250.0})", "not json", 250},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write(r.ledger);
    write_unsaved(r.unsaved);
    EXPECT_DOUBLE_EQ(fresh().month_spend(month), r.spend);
    EXPECT_DOUBLE_EQ(fresh().add(0, month).total, r.spend);
    EXPECT_DOUBLE_EQ(fresh().add(0, month).total, r.spend);
    EXPECT_EQ(text(), R"({"month":")" + month + R"(","krw":)" + std::to_string(static_cast<int>(r.spend)) + ".0}");
  }
}

// The save stopped at one of its steps and killed there with SIGKILL, in a child process as the
// app would be; then the app started again. The ledger holds 250 and, in some rows, 750 waits from
// a time the data folder could not take it; the killed question cost 125. Whatever was marked
// before the kill is in the restarted total exactly once, and no temporary file of the killed
// save outlives the next one.
TEST_F(UnsavedSpend, AKillAtEachStepOfTheSaveCountsTheSpendOnce) {
  // The total after the restart, with 750 waiting and with nothing waiting. Before the mark is in
  // place only what waited is on disk: the question's cost is nowhere yet.
  struct step_row {
    const char* step;
    double with_waiting, nothing_waiting;
  };
  const step_row steps[] = {
      {"begin", 1000, 250},          {"mark written", 1000, 250}, {"marked", 1125, 375},
      {"ledger written", 1125, 375}, {"saved", 1125, 375},        {"unmark written", 1125, 375},
      {"done", 1125, 375},
  };
  struct row {
    const char* step;
    double waiting, total;
  };
  std::vector<row> rows;
  for (const step_row& s : steps) {
    rows.push_back({s.step, 750, s.with_waiting});
    rows.push_back({s.step, 0, s.nothing_waiting});
  }
  const auto temporaries = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path))
      if (entry.path().extension() == ".tmp") found.push_back(entry.path().lexically_relative(temp.path));
    return found;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.step) + (r.waiting ? ", with spend waiting" : ", nothing waiting"));
    std::filesystem::remove_all(temp.path / "state");
    std::filesystem::remove_all(data);
    write(R"({"month":")" + month + R"(","krw":250.0})");
    if (r.waiting)
      write_unsaved(R"({")" + path.native() + R"(":{"month":")" + month + R"(","krw":750.0}})");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_ends[0]);
      ledger_file saver = fresh();
      saver.on_step([&](std::string_view step) {
        if (step != r.step) return;
        (void)!::write(pipe_ends[1], "stopped", 7);
        for (;;) ::pause();
      });
      saver.add(125, month);
      (void)!::write(pipe_ends[1], "finished", 8);
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    char said[16] = {};
    const ssize_t n = ::read(pipe_ends[0], said, sizeof said - 1);
    ::close(pipe_ends[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (const std::string reply(said, n > 0 ? static_cast<std::size_t>(n) : 0); reply != "stopped") {
      ADD_FAILURE() << "the save never reached its step: the child said \"" << reply << "\"";
      continue;
    }
    if (std::string_view(r.step).ends_with("written")) {
      EXPECT_EQ(temporaries().size(), 1u) << "killed with its temporary file in place";
    }

    EXPECT_DOUBLE_EQ(fresh().month_spend(month), r.total) << "the restarted app shows";
    EXPECT_DOUBLE_EQ(fresh().add(0, month).total, r.total) << "its first save";
    EXPECT_EQ(text(), R"({"month":")" + month + R"(","krw":)" + std::to_string(static_cast<int>(r.total)) + ".0}");
    EXPECT_DOUBLE_EQ(fresh().add(0, month).total, r.total) << "its second save";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// With no second place to keep it either, the spend waits while the app runs, and the notice says
// plainly what quitting before the next save would lose.
TEST_F(UnsavedSpend, NoPlaceToKeepItTellsWhatAQuitLoses) {
  struct row {
    bool english;
    const char* says;
  };
  for (const row& r : {row{false, "앱이 켜져 있는 동안만 기억했다가 다음에 저장할 때 더할게요. 그 전에 앱을 끄면 이 750원은 기록에서 빠져요."},
                       row{true, "It's kept only while the app runs and added at the next save; quitting before then drops "
                                 "these 750 won from the record."}}) {
    ui_english = r.english;
    std::filesystem::remove_all(temp.path);
    std::filesystem::create_directories(temp.path);
    block(data);
    block(unsaved.parent_path());
    ledger_update update = fresh().add(750, month);
    ui_english = false;
    ASSERT_TRUE(update.unwritten.has_value());
    EXPECT_NE(update.unwritten->find(r.says), std::string::npos) << *update.unwritten;
    EXPECT_DOUBLE_EQ(update.total, 750);
    EXPECT_DOUBLE_EQ(fresh().month_spend(month), 750) << "kept while the app runs";
    unblock(data);
    EXPECT_DOUBLE_EQ(fresh().add(0, month).total, 750);
    EXPECT_EQ(text(), R"({"month":")" + month + R"(","krw":750.0})");
  }
}

TEST(Ledger, ReadsOnlyATextMonthAndANumber) {
  struct row {
    const char* text;
    std::string month;
    double krw;
  };
  for (const row& r : {row{R"({"month":"2026-12","krw":5,"extra":[1]}  )", "2026-12", 5},
                       row{R"({"month":"2026-12","krw":"5"})", "", 0}, row{R"({"month":12,"krw":5})", "", 0},
                       row{R"(["2026-12",5])", "", 0}, row{R"({"month":"2026-12"})", "", 0}, row{"", "", 0}}) {
    Ledger l = parse_ledger(r.text);
    EXPECT_EQ(l.month, r.month) << r.text;
    EXPECT_EQ(l.krw, r.krw) << r.text;
  }
}

}  // namespace
}  // namespace corvane::api
