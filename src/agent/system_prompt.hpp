#pragma once
#include <string>

namespace corvane {

// The agents' system prompt. The Codex agent takes the part before the section on thinking
// deeper (it always runs on its one model); the messages API takes all of it; Claude Code takes
// all of it and the note that its tools carry the server's prefix.
std::string system_prompt_common();
std::string base_system_prompt();
std::string claude_code_prompt();

}  // namespace corvane
