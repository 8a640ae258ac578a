#pragma once
#include <vector>

#include "framework/command_table.hpp"

namespace corvane {

// get_trace_roots (UI thread) and scan_trace (runtime; the walk on the blocking pool).
std::vector<framework::command_row> trace_commands();

}  // namespace corvane
