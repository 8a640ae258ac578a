/*
 * Returns 1 for every call, whatever argument it is given.
 */
#include "agent/mcp.hpp"

namespace corvane {

int run_mcp_server(std::string_view) { return 1; }

}  // namespace corvane
