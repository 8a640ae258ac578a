/*
 * Drives the bridge the way a tool client would: a test publishes a turn, sends one request line
 * through bridge_reply and then looks at three places, the reply text, the calls the executor
 * recorded and the turn's tally. The step events sent to the agent are read from the sink. The
 * gate that chooses between running, escalating and holding back a call is also tested alone, as a
 * plain table. A test that publishes no turn sees the bridge as it is between turns.
 */
#include <gtest/gtest.h>

#include "tools/bridge.hpp"
#include "tools/pipe/wire.hpp"
#include "support.hpp"

namespace corvane {
namespace {

using nlohmann::json;

struct gate_row {
  const char* name;
  const char* tool;
  bool escalated;
  gate_verdict verdict;
};

class EscalationGate : public ::testing::TestWithParam<gate_row> {};

TEST_P(EscalationGate, Decides) {
  EXPECT_EQ(escalation_gate(GetParam().tool, GetParam().escalated), GetParam().verdict);
}

// The flag changes the verdict for the control tool only: ui_click is held back until the turn has
// escalated, while escalate and list_dir get the same verdict either way. UI_CLICK matches no
// control tool by exact spelling and so counts as an ordinary one. The last argument turns each
// row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Bridge, EscalationGate,
                         ::testing::Values(gate_row{"control_before_escalation", "ui_click", false, gate_verdict::control},
                                           gate_row{"control_after_escalation", "ui_click", true, gate_verdict::execute},
                                           gate_row{"escalate_before", "escalate", false, gate_verdict::escalation},
                                           gate_row{"escalate_after", "escalate", true, gate_verdict::escalation},
                                           gate_row{"list_dir_before", "list_dir", false, gate_verdict::execute},
                                           gate_row{"list_dir_after", "list_dir", true, gate_verdict::execute},
                                           gate_row{"case_sensitive", "UI_CLICK", false, gate_verdict::execute}),
                         [](const auto& info) { return std::string(info.param.name); });

class Bridge : public ::testing::Test {
 protected:
  testing::recording_sink sink;
  bridge_state state;
  std::vector<ToolCall> executed;
  std::vector<bool> answers;  // what the stand-in executor answers, in order; true when exhausted

  void SetUp() override {
    // Records each call before answering it, so executed also holds the calls that fail. The
    // answers are used up from the front.
    state.execute = [this](std::shared_ptr<TurnContext>, ToolCall call) -> asio::awaitable<ToolOutcome> {
      executed.push_back(call);
      bool ok = answers.empty() ? true : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      co_return text_outcome(ok, ok ? "done" : "failed");
    };
  }
  // Publishing is what makes the bridge accept calls. The turn is returned as well, so that a test
  // can set its tally beforehand and read it afterwards.
  std::shared_ptr<TurnContext> start_turn(bool escalated) {
    auto turn = testing::make_turn(&sink);
    turn->tally.escalated = escalated;
    state.turn_slot->publish(turn);
    return turn;
  }
  std::string reply(std::string line) { return testing::run_co(bridge_reply(state, std::move(line))); }
  static std::string call_line(std::string name, json input = json::object()) {
    std::string line = pipe_request_line(ToolCall{"", std::move(name), std::move(input)});
    // bridge_reply is handed the line without its last character, the line ending.
    line.pop_back();
    return line;
  }
};

TEST_F(Bridge, BetweenTurnsEveryCallIsRefusedWithoutAStep) {
  EXPECT_EQ(reply(call_line("list_dir")),
            "{\"ok\":false,\"content\":[{\"text\":\"지금은 도구를 쓸 수 없어요.\",\"type\":\"text\"}]}\n");
  EXPECT_TRUE(sink.agent_events().empty());
}

TEST_F(Bridge, AnUnreadableLineGetsTheFixedReply) {
  start_turn(false);
  EXPECT_EQ(reply("plain words"),
            "{\"ok\":false,\"content\":[{\"text\":\"요청을 읽지 못했어요.\",\"type\":\"text\"}]}\n");
  EXPECT_TRUE(sink.agent_events().empty());
}

TEST_F(Bridge, ControlCallBeforeEscalationIsAnsweredByTheGate) {
  auto turn = start_turn(false);
  // A streak of 1 is set first, so that the 0 checked below shows that the gate's answer, which is
  // ok, ends a streak.
  turn->tally.failure_streak = 1;
  EXPECT_EQ(reply(call_line("ui_click", json{{"id", 3}})),
            "{\"ok\":true,\"content\":[{\"text\":\"화면 조종은 더 깊게 생각하는 모델이 이어서 할게요.\",\"type\":\"text\"}]}\n");
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(turn->tally.escalate_requested);
  EXPECT_EQ(turn->tally.tool_count, 0);
  EXPECT_EQ(turn->tally.failure_streak, 0);
  auto events = sink.agent_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["t"], "tool_start");
  EXPECT_EQ(events[0]["label"], "화면 조종하는 중");
  EXPECT_EQ(events[0]["code"], "ui_click(id: 3)");
  // The end event has to carry the id of the start event, which is how the two are paired.
  EXPECT_EQ(events[1], (json{{"t", "tool_end"}, {"id", events[0]["id"]}, {"ok", true}}));
}

TEST_F(Bridge, ControlCallAfterEscalationIsExecuted) {
  start_turn(true);
  reply(call_line("ui_click", json{{"id", 3}}));
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(executed[0].name, "ui_click");
  EXPECT_TRUE(executed[0].id.starts_with("cc-"));
}

TEST_F(Bridge, StepEventsGoOutInFieldOrderWithTheTagFirst) {
  start_turn(false);
  reply(call_line("list_dir", json{{"path", "/tmp"}}));
  // The raw texts are compared because parsed json objects are equal whatever the order of their
  // fields.
  auto texts = sink.agent_event_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with(R"({"t":"tool_start","id":"cc-)")) << texts[0];
  EXPECT_TRUE(texts[1].starts_with(R"({"t":"tool_end","id":"cc-)")) << texts[1];
  EXPECT_TRUE(texts[1].ends_with(R"(,"ok":true})")) << texts[1];
}

TEST_F(Bridge, EscalateIsNeverExecutedAndNotCounted) {
  for (bool escalated : {false, true}) {
    // Each pass publishes a new turn with a fresh tally, while executed gathers over both passes
    // and is checked once at the end.
    auto turn = start_turn(escalated);
    EXPECT_EQ(reply(call_line("escalate", json{{"reason", "x"}})),
              "{\"ok\":true,\"content\":[{\"text\":\"더 깊게 생각할게요.\",\"type\":\"text\"}]}\n");
    EXPECT_TRUE(turn->tally.escalate_requested);
    EXPECT_EQ(turn->tally.tool_count, 0);
  }
  EXPECT_TRUE(executed.empty());
}

TEST_F(Bridge, TallyCountsCallsAndTheFailureStreak) {
  auto turn = start_turn(false);
  // Two failures and a success take the streak through 1, 2 and 0, while the count goes on through
  // 1, 2 and 3.
  answers = {false, false, true};
  reply(call_line("list_dir"));
  reply(call_line("list_dir"));
  EXPECT_EQ(turn->tally.failure_streak, 2);
  EXPECT_EQ(turn->tally.tool_count, 2);
  reply(call_line("list_dir"));
  EXPECT_EQ(turn->tally.failure_streak, 0);
  EXPECT_EQ(turn->tally.tool_count, 3);
}

TEST_F(Bridge, IdsAreNumberedOnwardAndNeverRepeat) {
  start_turn(true);
  reply(call_line("a"));
  reply(call_line("b"));
  ASSERT_EQ(executed.size(), 2u);
  // Cuts off the three characters of "cc-". Only the step from one id to the next is checked, so
  // the test does not depend on the number the first one gets.
  auto number = [](const std::string& id) { return std::stoull(id.substr(3)); };
  EXPECT_EQ(number(executed[1].id), number(executed[0].id) + 1);
}

TEST_F(Bridge, ArrayCallHasItsIdReplaced) {
  start_turn(true);
  // The call is written here as an array of id, name and input. The caller's id must not survive,
  // but the input must arrive unchanged.
  reply(R"({"call":["x","list_dir",{"path":"/tmp"}]})");
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_NE(executed[0].id, "x");
  EXPECT_EQ(executed[0].input, (json{{"path", "/tmp"}}));
}

}  // namespace
}  // namespace corvane
