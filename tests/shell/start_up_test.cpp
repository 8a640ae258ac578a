// What start-up hands the framework: the page's command table as every area contributes to it,
// and the window the shell looks for.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/app_context.hpp"
#include "shell/island.hpp"
#include "shell/shell.hpp"

namespace corvane {
namespace {

using framework::arg_type;

std::string_view type_name(arg_type type) {
  switch (type) {
    case arg_type::string: return "string";
    case arg_type::boolean: return "boolean";
    case arg_type::number: return "number";
    case arg_type::integer: return "integer";
    case arg_type::count: return "count";
    case arg_type::string_list: return "string_list";
    case arg_type::object: return "object";
    case arg_type::custom: return "custom";
  }
  return "?";
}

// One line per command, by name: where it runs, then each argument as name:type, "?" marking an
// optional one.
std::string render(const framework::command_table& table) {
  std::string out;
  for (const auto& command : table.list()) {
    std::string line = fmt::format("{:<16} {:<5}", command.name, command.where == framework::run_on::ui ? "sync" : "async");
    for (const auto& arg : command.args)
      line += fmt::format(" {}{}:{}", arg.name, arg.optional ? "?" : "", type_name(arg.type));
    while (line.ends_with(' ')) line.pop_back();
    out += line + "\n";
  }
  return out;
}

const std::string golden_path = std::string(CORVANE_SOURCE_DIR) + "/tests/shell/golden/page_commands.txt";

// The page calls these commands by name with these arguments, and the ten asynchronous ones must
// not block the UI thread: any change to a row has to show in the golden file as well. Run with
// CORVANE_UPDATE_GOLDEN=1 to write the file from the table after a deliberate change.
TEST(start_up, composes_the_page_commands_of_the_golden_file) {
  const std::string rendered = render(page_commands());
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) std::ofstream(golden_path) << rendered;
  std::ifstream file(golden_path);
  ASSERT_TRUE(file) << golden_path;
  std::stringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(rendered, golden.str());
}

// The setup hook finds the island by this label and quietly does nothing without it.
TEST(start_up, the_context_declares_the_window_the_shell_looks_for) {
  EXPECT_EQ(make_app_context({}).window.label, island_label);
}

}  // namespace
}  // namespace corvane
