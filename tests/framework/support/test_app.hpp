#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/builder.hpp"

namespace corvane::framework::test_support {

// What one run of the test page saw.
struct page_run {
  int status = -1;                              // the loop's exit status; 2 = timed out
  std::map<std::string, nlohmann::json> reports;  // "report" calls by name
  std::map<std::string, int> bodies_run;          // how often each command body ran
};

// Runs the test page's scenario in a real window and web view, with the test commands
// installed, until the page calls "done" (or 30 s pass). extra may add commands.
// Builds an app over the test page (window "island", 400x300, shown) after configure has had
// the builder, and runs it until something calls exit (or 30 s pass: status 2).
// window replaces the test window's settings (its page still becomes the test page).
int run_app(const std::string& scenario, const std::function<void(builder&)>& configure,
            std::optional<WindowSettings> window = std::nullopt);

page_run run_page(const std::string& scenario, std::function<void(command_table&, std::shared_ptr<page_run>)> extra = {},
                  std::function<void(builder&)> configure = {}, std::optional<WindowSettings> window = std::nullopt);

// The island's settings exactly as the app's context declares them, but shown at once (the
// app's setup shows it after placing it).
WindowSettings app_island_settings();

}  // namespace corvane::framework::test_support
