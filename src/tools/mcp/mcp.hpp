#pragma once
#include <string_view>

namespace corvane {

// The tool-server role: serves the Model Context Protocol on standard input and output and
// forwards tool calls over the pipe named pipe_name. One thread, no GTK. Returns the exit status.
int run_mcp_server(std::string_view pipe_name);

}  // namespace corvane
