#pragma once
#include <asio/awaitable.hpp>
#include <expected>
#include <string>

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
  // The file a document tool's call writes: its "path" trimmed and given the tool's extension
  // (or a free default name), followed through links where that is allowed; or why it cannot be
  // written. The executor asks it before its question, the bodies before writing.
  using target_fn = std::expected<std::string, std::string> (*)(const TurnContext& turn, const ToolCall& call);
  target_fn target = nullptr;
};

}  // namespace corvane
