#pragma once
// What the agent targets check of every page event their parsers lead to: the text the bridge
// sends is UTF-8, whatever bytes the agent wrote.
#include "base/event_sink.hpp"
#include "support.hpp"

namespace corvane::fuzz {

inline void check_event(const event_payload& payload) {
  const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  require(utf8::is_valid(text), "an event's text is UTF-8");
}

}  // namespace corvane::fuzz
