#include <gtest/gtest.h>

#include <fstream>

#include "agent/provider.hpp"
#include "agent/state.hpp"
#include "base/lang.hpp"
#include "memory_secret.hpp"
#include "tools/contract/tool_call.hpp"
#include "../tools/support.hpp"

namespace corvane {
namespace {

using S = CliState;
using P = Provider;

struct route_row {
  const char* name;
  std::optional<Provider> saved;
  CliState cc, codex;
  bool key;
  Route route;
};

class Routing : public ::testing::TestWithParam<route_row> {};

TEST_P(Routing, Decides) {
  const auto& r = GetParam();
  EXPECT_EQ(choose_route(r.saved, r.cc, r.codex, r.key), r.route);
}

INSTANTIATE_TEST_SUITE_P(
    Provider, Routing,
    ::testing::Values(
        route_row{"nothing_at_all", std::nullopt, S::missing, S::missing, false, Route::none},
        route_row{"nothing_saved_cc_plan", std::nullopt, S::plan, S::missing, false, Route::cc},
        route_row{"nothing_saved_key", std::nullopt, S::loggedout, S::plan, true, Route::api},
        route_row{"claude_plan_wins_over_key", P::claude, S::plan, S::plan, true, Route::cc},
        route_row{"claude_loggedout_key", P::claude, S::loggedout, S::missing, true, Route::api},
        route_row{"claude_apikey_state_no_key", P::claude, S::apikey, S::plan, false, Route::none},
        route_row{"chatgpt_plan", P::chatgpt, S::missing, S::plan, false, Route::codex},
        route_row{"chatgpt_apikey_state_with_key", P::chatgpt, S::plan, S::apikey, true, Route::none},
        route_row{"apikey_with_key", P::apikey, S::plan, S::plan, true, Route::api},
        route_row{"apikey_without_key", P::apikey, S::plan, S::missing, false, Route::none}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoRoute, NamesWhatIsMissingInThePagesLanguage) {
  EXPECT_EQ(no_route_text(P::chatgpt), "먼저 ChatGPT 요금제를 연결해 주세요");
  EXPECT_EQ(no_route_text(P::apikey), "먼저 API 키를 넣어 주세요");
  EXPECT_EQ(no_route_text(std::nullopt), "먼저 AI를 연결해 주세요");
  ui_english = true;
  EXPECT_EQ(no_route_text(P::claude), "Connect an AI first");
  EXPECT_EQ(no_route_text(P::chatgpt), "Connect your ChatGPT plan first");
  EXPECT_EQ(no_route_text(P::apikey), "Add your API key first");
  ui_english = false;
}

struct saved_row {
  const char* name;
  const char* text;
  std::optional<Provider> saved;
};

class SavedProvider : public ::testing::TestWithParam<saved_row> {};

TEST_P(SavedProvider, IsReadStrictly) { EXPECT_EQ(parse_saved_provider(GetParam().text), GetParam().saved); }

INSTANTIATE_TEST_SUITE_P(
    Provider, SavedProvider,
    ::testing::Values(saved_row{"plain", R"({"provider":"chatgpt"})", P::chatgpt},
                      saved_row{"other_members_ignored", R"({"x":1,"provider":"apikey","y":[{"provider":2}]})", P::apikey},
                      saved_row{"blanks_around", " {\"provider\" : \"claude\"}\n", P::claude},
                      saved_row{"one_element_array", R"(["claude"])", P::claude},
                      saved_row{"capital_letter", R"({"provider":"Claude"})", std::nullopt},
                      saved_row{"unknown_name", R"({"provider":"gemini"})", std::nullopt},
                      saved_row{"member_twice", R"({"provider":"claude","provider":"chatgpt"})", std::nullopt},
                      saved_row{"other_member_twice", R"({"x":1,"x":2,"provider":"claude"})", std::nullopt},
                      saved_row{"missing_member", R"({"other":"claude"})", std::nullopt},
                      saved_row{"wrong_type", R"({"provider":1})", std::nullopt},
                      saved_row{"text_after", R"({"provider":"claude"} x)", std::nullopt},
                      saved_row{"two_element_array", R"(["claude","claude"])", std::nullopt},
                      saved_row{"not_json", "claude", std::nullopt}, saved_row{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class Connection : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  std::shared_ptr<testing::memory_secret> keys = std::make_shared<testing::memory_secret>();
  AgentState state;
  void SetUp() override {
    state.settings.data_dir = temp.path / "data";
    state.settings.keys = keys;
  }
  void TearDown() override { ui_english = false; }
  std::string status() { return connection_status_json(connection_status(state)).dump(); }
};

TEST_F(Connection, NothingConnectedAtAll) {
  EXPECT_EQ(status(),
            R"({"provider":null,"cc":"missing","codex":"missing","keyHint":null,"active":"none","monthKrw":0.0,)"
            R"("checking":{"cc":false,"codex":false}})");
  // A sign-in check under way says that the state may be about to change.
  state.codex_checks = 1;
  EXPECT_EQ(status(),
            R"({"provider":null,"cc":"missing","codex":"missing","keyHint":null,"active":"none","monthKrw":0.0,)"
            R"("checking":{"cc":false,"codex":true}})");
}

TEST_F(Connection, SavingAChoiceWritesTheFileAndRoutesByIt) {
  keys->value = "sk-ant-" + std::string(40, 'x');
  state.cc_status.set({S::loggedout, std::nullopt});
  ASSERT_TRUE(save_provider(state, P::claude));
  EXPECT_EQ(testing::read_file_text(temp.path / "data" / "provider.json"), R"({"provider":"claude"})");
  EXPECT_EQ(status(), R"({"provider":"claude","cc":"loggedout","codex":"missing","keyHint":"sk-ant…","active":"api","monthKrw":0.0,)"
                      R"("checking":{"cc":false,"codex":false}})");
  ASSERT_TRUE(save_provider(state, P::chatgpt));
  state.codex_status.set({S::apikey, "/x/codex"});
  EXPECT_EQ(status(), R"({"provider":"chatgpt","cc":"loggedout","codex":"apikey","keyHint":"sk-ant…","active":"none","monthKrw":0.0,)"
                      R"("checking":{"cc":false,"codex":false}})");
}

TEST_F(Connection, AnUnusableFileIsNoChoiceAndIsSetAsideBeforeTheNextSave) {
  std::filesystem::create_directories(temp.path / "data");
  std::ofstream(temp.path / "data" / "provider.json") << R"({"provider":"Claude"})";
  EXPECT_EQ(saved_provider(state), std::nullopt);
  ASSERT_TRUE(save_provider(state, P::apikey));
  EXPECT_EQ(saved_provider(state), P::apikey);
  EXPECT_EQ(testing::read_file_text(temp.path / "data" / "provider.json.bad"), R"({"provider":"Claude"})");
}

TEST_F(Connection, AFolderThatCannotBeMadeIsReportedAsTheSystemSaysIt) {
  std::ofstream(temp.path / "file") << "x";
  state.settings.data_dir = temp.path / "file" / "data";
  auto saved = save_provider(state, P::claude);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Not a directory");
}

TEST_F(Connection, TheMonthsSpendCountsOnlyForThisMonth) {
  std::filesystem::create_directories(temp.path / "data");
  char month[16];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(month, sizeof month, "%Y-%m", &local);
  std::ofstream(temp.path / "data" / "ledger.json") << R"({"month":")" << month << R"(","krw":1234.5})";
  EXPECT_DOUBLE_EQ(connection_status(state).month_krw, 1234.5);
  std::ofstream(temp.path / "data" / "ledger.json") << R"({"month":"1999-01","krw":1234.5})";
  EXPECT_DOUBLE_EQ(connection_status(state).month_krw, 0);
}

}  // namespace
}  // namespace corvane
