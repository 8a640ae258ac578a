/*
 * Hands the embedded page files to make_app_context, whose table borrows them without copying.
 */
#include "config/app_context.hpp"

#include "config/embedded_assets.hpp"

namespace corvane {

AppContext build_app_context() { return make_app_context(embedded_asset_entries()); }

}  // namespace corvane
