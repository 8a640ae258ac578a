#pragma once
#include <string_view>

namespace corvane {

// The tool-server role: serves the Model Context Protocol on standard input and output and
// forwards tool calls over the pipe named pipe_name. One thread, no GTK. Returns the exit status.
// tool_list: the answer to tools/list as mcp_tool_list() gives it, written when the program was
// built, so that a start costs no building of the tools' schemas; empty: built on asking.
int run_mcp_server(std::string_view pipe_name, std::string_view tool_list = {});

}  // namespace corvane
