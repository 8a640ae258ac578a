#pragma once
// One question from the page as one turn: the busy gate, the route, the question's parts, the
// turn context lent to the tools, the hand-over to a driver and the turn's end.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <ctime>
#include <expected>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "agent/state.hpp"
#include "base/event_sink.hpp"

namespace corvane {

// What a driver gets of the question.
struct TurnInput {
  std::string question;  // with the attached-files line
  std::optional<std::string> screenshot;  // Base64 JPEG
  std::vector<nlohmann::json> blocks;  // ContentBlocks of the attachments
  std::string context;  // the context block
  double krw_rate = 1400;
  // Requested when a reset or the app's end stops the question.
  std::stop_token stop;
};

// The end of a question that a reset or the app's end stopped: the page shows the answer so far
// as stopped.
void emit_turn_stopped(event_sink* app);

// Why a command-line turn failed. Spawn: it would not start or its pipes were missing; Auth: it
// stopped answering or reported a sign-in, key or credit problem; Limit: a usage limit.
struct CliFailure {
  enum class Kind { Spawn, Auth, Limit, Other };
  Kind kind;
  std::string text;
  bool operator==(const CliFailure&) const = default;
};
// "Auth(\"…\")": the form log lines show.
std::string debug_form(const CliFailure& failure);

// Creates an agent's work folder when it is missing and makes it the user's alone. A folder that
// cannot be made or written is no sign-in or plan problem: the failure (kind Other) says in the
// user's language which folder and why, so it is shown as it stands.
std::expected<void, CliFailure> prepare_work_folder(const std::filesystem::path& folder);

// ask's arguments.
struct AskRequest {
  std::string text;
  bool screen = false;
  std::vector<std::string> files;
  std::optional<bool> confirm_on;
  std::optional<double> krw_rate;
};

// How many earlier turns a fresh agent is told of.
inline constexpr std::size_t quoted_turns = 4;

// The quotation of the last `quoted_turns` earlier turns that goes in front of a question for an
// agent that has not seen them; empty without turns.
std::string with_past_turns(std::span<const PastTurn> turns);

// Adds a finished turn to a session's list, which keeps only what with_past_turns can quote: an
// app left running for weeks would otherwise hold every question and answer ever asked.
void remember_turn(std::vector<PastTurn>& turns, PastTurn turn);

// What the tools of this question already did, for the deeper model that takes the question over
// from the quick one: "\n\n[…]" and one line per call with its arguments and result, the last 30
// calls at most; empty when no tool ran. The deeper model starts over from the question and would
// otherwise redo every step, writing the same files again.
std::string handover_note(TurnContext& turn);

// "지금: …\n사용자 폴더: …\n<reply-language line>" for the given local time; the folder line only
// when there are folders.
std::string context_block(const std::tm& local, std::span<const std::filesystem::path> folders);

// 500 to 5000 won per dollar is taken as given; anything else is 1400.
double won_rate(std::optional<double> rate);

// The body of ask. Fails only with the busy refusal; everything else reaches the page as events.
// `blocking` runs the attachment reading and the screen picture; the drivers run on the
// coroutine's own executor. `app` must outlive the turn.
asio::awaitable<std::expected<void, std::string>> run_turn(event_sink* app, std::shared_ptr<AgentState> state,
                                                             AskRequest request, asio::any_io_executor blocking);

}  // namespace corvane
