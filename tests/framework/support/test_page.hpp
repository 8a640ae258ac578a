#pragma once
#include "config/app_context.hpp"

namespace corvane::framework::test_support {

// The framework tests' own page: index.html and test.js, served from the app's origin.
AssetTable test_assets();

}  // namespace corvane::framework::test_support
