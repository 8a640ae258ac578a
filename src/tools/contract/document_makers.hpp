#pragma once
#include <asio/awaitable.hpp>

namespace corvane {

struct TurnContext;
struct ToolCall;
struct ToolOutcome;

// The bodies of the four document tools, handed to turns by start-up. The writers and their
// libraries stay out of the tool layer, and so out of the tool-server process, which lists the
// tools but never runs them.
struct document_makers {
  using body = asio::awaitable<ToolOutcome> (*)(TurnContext& turn, const ToolCall& call);
  body docx = nullptr;
  body hwpx = nullptr;
  body pptx = nullptr;
  body xlsx = nullptr;
};

}  // namespace corvane
