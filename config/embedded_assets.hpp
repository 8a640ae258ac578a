// The page files compiled into the program; the definition is generated from ui/dist at build
// time by config/embed_assets.py.
#pragma once
#include <span>

#include "config/app_context.hpp"

namespace corvane {

// "/index.html" first, then the other files in byte order of their keys.
std::span<const AssetEntry> embedded_asset_entries();

}  // namespace corvane
