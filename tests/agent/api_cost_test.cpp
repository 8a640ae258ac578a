// What a question costs in won, and the month's total in ledger.json.
#include <gtest/gtest.h>

#include <fstream>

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
