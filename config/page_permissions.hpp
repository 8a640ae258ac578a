#pragma once
#include "config/app_context.hpp"

namespace corvane {

// The fixed list of framework operations the island's page may call.
PagePermissions island_page_permissions();

}  // namespace corvane
