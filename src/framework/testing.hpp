#pragma once
// Hooks for the framework's own tests: they reach into the running app the way a hostile or
// broken page would, which no caller of the public API can.
#include <string>

#include "framework/app_handle.hpp"

namespace corvane::framework::testing {

// Loads html into the window as a page of another origin (about:blank), once past the policy.
void load_foreign_html(const window& w, const std::string& html);
// Ends the page's web process, as a crash would.
void terminate_page_process(const window& w);
// The key the window's top frame puts in its messages, for a test that writes messages of its own.
std::string page_key(const window& w);
// Page messages refused because their page was not the app's own, or their frame not its top one.
int refused_messages(const app_handle& app);
// Navigations away from the app's origin, or of the top frame away from its page, that were refused.
int refused_navigations(const app_handle& app);
// The script text that would hand message to the page (to check the escaping).
std::string page_call_text(const nlohmann::json& message);
// The web view's page zoom level (1.0 unless something zoomed the page). UI thread.
double zoom_level(const window& w);

}  // namespace corvane::framework::testing
