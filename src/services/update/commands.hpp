#pragma once
#include <vector>

#include "framework/command_table.hpp"

namespace corvane {

// check_update: on the runtime, the request on the blocking pool.
std::vector<framework::command_row> update_commands();

}  // namespace corvane
