#pragma once
// The page bridge's reading of one message from the page, apart from the web view so that it can
// be tested and fuzzed on its own: the message's shape, then the command's arguments.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command_table.hpp"

namespace corvane::framework {

struct page_message {
  std::int64_t id = 0;
  std::string cmd;
  std::string key;      // the key the page's own bridge puts in every message; empty when none
  nlohmann::json args;  // as the page gave it; absent is {}
  // The keys from the argument's own name to a member given twice inside the arguments, which
  // the parsed args no longer show; empty when none is.
  std::vector<std::string> repeated_in_args;
};

// An "invoke" message with an integer id and a string cmd, or nothing: a message of another
// kind, one that is no JSON object, or one that repeats a member of its own (two ids, two
// commands: it cannot be trusted to name the call it answers) is dropped unanswered.
std::optional<page_message> read_page_message(std::string_view text);

// The command's entry with message.args checked and decoded for its body (null args become {}),
// or the error text the page's promise is rejected with.
std::expected<const command_table::entry*, std::string> admit_page_call(const command_table& commands,
                                                                        page_message& message);

}  // namespace corvane::framework
