#pragma once
#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string_view>

#include "tools/contract/confirm.hpp"
#include "tools/contract/tool_call.hpp"
#include "tools/contract/turn.hpp"

namespace corvane {

// Runs one screen-control call inside the turn's job: starts the job on its first call, counts
// its steps and time, asks before anything that may send or delete, and ends it as stuck after
// three failures in a row on one element. Always an outcome, never an exception.
asio::awaitable<ToolOutcome> run_control_procedure(std::shared_ptr<TurnContext> turn, const ToolCall& call);

// Whether a button or link name reads as sending, paying or deleting (Korean or English, case
// and spaces ignored).
bool has_danger_word(std::string_view name);

// Title and detail of a screen-control question (Korean in both languages).
confirm_text control_confirm_text(const ToolCall& call, std::optional<std::string_view> element_name,
                                  std::string_view window_title);

inline constexpr std::string_view kControlRefusedText =
    "사용자가 거절했거나 답이 없어서 하지 않았어요. 다른 길이 없으면 여기서 멈추고 알려 주세요.";

}  // namespace corvane
