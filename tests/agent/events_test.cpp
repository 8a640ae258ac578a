/*
 * Pins the exact JSON text of agent events and the rule that turns two rate windows into one plan
 * status. Both halves are tables: a row holds a name, an input and the expected text, and a
 * parameterized test dumps the input and compares whole strings. Member order, number format and
 * the choice between null and an absent member are therefore all part of what is checked. The plan
 * rows call the status function with a fixed time, so no result depends on the clock.
 */
#include <gtest/gtest.h>

#include <limits>

#include "agent/events.hpp"
#include "tools/contract/agent_events.hpp"

namespace corvane {
namespace {

using Status = RateWindow::Status;

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores, as GoogleTest requires.
struct event_row {
  const char* name;
  event_payload event;
  const char* wire;
};

class AgentEventWire : public ::testing::TestWithParam<event_row> {};

TEST_P(AgentEventWire, IsTheExactJson) { EXPECT_EQ(GetParam().event.dump(), GetParam().wire); }

// The three optionals end differently on the wire: without a figure pct is written as null, while
// a missing level or reset time leaves its member out.
UsageStatus plan(std::optional<double> pct, std::optional<std::string_view> level = {},
                 std::optional<std::int64_t> resets = {}) {
  UsageStatus s;
  s.kind = UsageStatus::Kind::plan;
  s.pct = pct;
  s.level = level;
  s.resets_at = resets;
  return s;
}
// The amount is written even at zero, as 0.0, and NaN becomes null because JSON has no such
// number.
UsageStatus api(double krw) {
  UsageStatus s;
  s.kind = UsageStatus::Kind::api;
  s.krw = krw;
  return s;
}

// "t" comes first although "delta" sorts before it, so a payload that sorted its keys would fail
// here. Quotes and line feeds are escaped, but Korean text stays as plain UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Events, AgentEventWire,
    ::testing::Values(
        event_row{"captured", agent_event::captured(), R"({"t":"captured"})"},
        event_row{"text", agent_event::text("a\"b\n한"), R"({"t":"text","delta":"a\"b\n한"})"},
        event_row{"tool_start", agent_event::tool_start("cc-1", "폴더 보기", "list_dir ~"),
                  R"({"t":"tool_start","id":"cc-1","label":"폴더 보기","code":"list_dir ~"})"},
        event_row{"tool_end", agent_event::tool_end("cc-1", false), R"({"t":"tool_end","id":"cc-1","ok":false})"},
        event_row{"confirm", agent_event::confirm("cc-2", "지울까요?", "a.txt"),
                  R"({"t":"confirm","id":"cc-2","title":"지울까요?","detail":"a.txt"})"},
        event_row{"escalated", agent_event::escalated(), R"({"t":"escalated"})"},
        event_row{"usage_none", agent_event::usage(UsageStatus{}), R"({"t":"usage","status":{"kind":"none"}})"},
        event_row{"usage_api_zero", agent_event::usage(api(0)), R"({"t":"usage","status":{"kind":"api","krw":0.0}})"},
        event_row{"usage_api", agent_event::usage(api(12.5)), R"({"t":"usage","status":{"kind":"api","krw":12.5}})"},
        event_row{"usage_api_nan", agent_event::usage(api(std::numeric_limits<double>::quiet_NaN())),
                  R"({"t":"usage","status":{"kind":"api","krw":null}})"},
        event_row{"usage_plan_null", agent_event::usage(plan(std::nullopt)), R"({"t":"usage","status":{"kind":"plan","pct":null}})"},
        event_row{"usage_plan_out", agent_event::usage(plan(42.0, "out", 1700000000)),
                  R"({"t":"usage","status":{"kind":"plan","pct":42.0,"level":"out","resetsAt":1700000000}})"},
        event_row{"notice", agent_event::notice("n"), R"({"t":"notice","text":"n"})"},
        event_row{"job_start", agent_event::job_start("메모장"), R"({"t":"job_start","title":"메모장"})"},
        event_row{"job_step", agent_event::job_step("s"), R"({"t":"job_step","text":"s"})"},
        event_row{"job_end", agent_event::job_end("done"), R"({"t":"job_end","reason":"done"})"},
        event_row{"done", agent_event::done(), R"({"t":"done"})"},
        event_row{"error", agent_event::error(ErrorKind::nolink, "먼저 AI를 연결해 주세요"),
                  R"({"t":"error","kind":"nolink","text":"먼저 AI를 연결해 주세요"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The event table covers only nolink, so the spelling of the other kinds is held here.
TEST(ErrorKinds, AreWrittenLowerCase) {
  EXPECT_EQ(error_kind_name(ErrorKind::offline), "offline");
  EXPECT_EQ(error_kind_name(ErrorKind::limit), "limit");
  EXPECT_EQ(error_kind_name(ErrorKind::badkey), "badkey");
  EXPECT_EQ(error_kind_name(ErrorKind::nolink), "nolink");
  EXPECT_EQ(error_kind_name(ErrorKind::other), "other");
}

struct plan_row {
  const char* name;
  RateWindow five_hour;
  RateWindow seven_day;
  const char* wire;
};

class PlanUsage : public ::testing::TestWithParam<plan_row> {};

// Resets in the rows are offsets from this value, so now + 99 appears on the wire as 1000099.
constexpr std::int64_t now = 1'000'000;

TEST_P(PlanUsage, FromTheTwoWindows) {
  EXPECT_EQ(usage_status_json(plan_usage_status(GetParam().five_hour, GetParam().seven_day, now)).dump(), GetParam().wire);
}

// The larger live figure gives pct, whichever window is rejected: 0.5 rejected beside 0.9 allowed
// gives 90.0 and "out", with the rejected window's reset. When both are rejected the later reset
// is reported. A window whose reset is at or before now counts for nothing, even if rejected.
// 0.125 is exact in binary, so 12.5 is a true half and must become 13.
INSTANTIATE_TEST_SUITE_P(
    Events, PlanUsage,
    ::testing::Values(
        plan_row{"nothing_reported", {}, {}, R"({"kind":"plan","pct":null})"},
        plan_row{"both_rejected_seven_day_resets", {Status::rejected, 1.0, now + 10}, {Status::rejected, 1.0, now + 99},
                 R"({"kind":"plan","pct":100.0,"level":"out","resetsAt":1000099})"},
        plan_row{"five_hour_rejected_decides", {Status::rejected, 0.5, now + 10}, {Status::allowed, 0.9, now + 99},
                 R"({"kind":"plan","pct":90.0,"level":"out","resetsAt":1000010})"},
        plan_row{"past_reset_is_not_live", {Status::allowed, 0.3, now + 10}, {Status::rejected, 0.9, now - 1},
                 R"({"kind":"plan","pct":30.0,"level":"ok"})"},
        plan_row{"reset_equal_to_now_is_not_live", {}, {Status::allowed_warning, 0.8, now},
                 R"({"kind":"plan","pct":null})"},
        plan_row{"allowed_without_figure", {Status::allowed, std::nullopt, std::nullopt}, {},
                 R"({"kind":"plan","pct":null,"level":"ok"})"},
        plan_row{"warning", {Status::allowed, 0.2, std::nullopt}, {Status::allowed_warning, 0.81, std::nullopt},
                 R"({"kind":"plan","pct":81.0,"level":"warn"})"},
        plan_row{"half_rounds_away_from_zero", {Status::allowed, 0.125, std::nullopt}, {},
                 R"({"kind":"plan","pct":13.0,"level":"ok"})"},
        plan_row{"not_clamped", {Status::rejected, 1.5, std::nullopt}, {},
                 R"({"kind":"plan","pct":150.0,"level":"out"})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
