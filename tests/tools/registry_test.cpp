// The catalogue, the island's labels, the approvals and the executor all read one row per tool,
// so a row missing a part breaks its tool only when the model happens to call it: these cases
// check every row is whole and agrees with itself.
#include <gtest/gtest.h>

#include <set>

#include "base/lang.hpp"
#include "tools/approvals.hpp"
#include "tools/catalogue.hpp"
#include "tools/control/tools.hpp"
#include "tools/progress.hpp"
#include "tools/registry.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// The argument a row's label or question condition reads, if any.
std::optional<std::string_view> label_argument(label_fill fill) {
  switch (fill) {
    case label_fill::none: return std::nullopt;
    case label_fill::path: return "path";
    case label_fill::name: return "name";
    case label_fill::what: return "what";
  }
  return std::nullopt;
}
std::optional<std::string_view> condition_argument(ask_when when) {
  if (when == ask_when::dangerous_command) return "command";
  if (when == ask_when::overwriting) return "path";
  return std::nullopt;
}

// Every "required" list in a schema, nested ones too, names members of its own "properties".
void expect_required_among_properties(const json& schema, const std::string& where) {
  if (!schema.is_object()) return;
  if (schema.contains("required")) {
    ASSERT_TRUE(schema.contains("properties")) << where;
    for (const auto& name : schema["required"])
      EXPECT_TRUE(schema["properties"].contains(name.get<std::string>())) << where << " requires " << name;
  }
  if (schema.contains("properties"))
    for (const auto& [key, property] : schema["properties"].items()) {
      EXPECT_TRUE(property.is_object() && property.contains("type")) << where << "." << key << " has no type";
      expect_required_among_properties(property, where + "." + key);
    }
  if (schema.contains("items")) expect_required_among_properties(schema["items"], where + "[]");
}

TEST(Registry, NamesAreUnique) {
  std::set<std::string_view> seen;
  for (const tool_row& row : tool_rows()) EXPECT_TRUE(seen.insert(row.name).second) << row.name << " twice";
}

TEST(Registry, EveryAdvertisedSchemaRequiresOnlyArgumentsItDescribes) {
  for (const auto& tool : tool_catalogue()) {
    std::string name = tool["name"];
    EXPECT_FALSE(tool["description"].get<std::string>().empty()) << name;
    expect_required_among_properties(tool["input_schema"], name);
  }
}

TEST(Registry, EveryAdvertisedToolRunsAndReadsOnlyArgumentsItTakes) {
  for (const tool_row& row : tool_rows()) {
    if (row.is_control()) continue;
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.schema) << "a tool with a body of its own is told to the agents";
    EXPECT_NE(find_tool_body(row.name), nullptr);
    const json& properties = row.schema->properties;
    for (auto argument : {label_argument(row.label.fill), condition_argument(row.approval.when)}) {
      if (argument) {
        EXPECT_TRUE(properties.contains(*argument)) << *argument;
      }
    }
  }
}

TEST(Registry, EveryQuestionHasATitleInBothLanguagesAndADetail) {
  for (const tool_row& row : tool_rows()) {
    if (row.approval.when == ask_when::never) continue;
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.approval.ko.empty());
    EXPECT_FALSE(row.approval.en.empty());
    EXPECT_NE(row.approval.detail, nullptr);
  }
}

class RegistryLabels : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { ui_english = false; }
};

// A label either names its argument or is a fixed text; never a bare "{}" and never a tool name.
TEST_P(RegistryLabels, EveryToolHasALabelThatFillsItsPlaceholder) {
  ui_english = GetParam();
  const json input = {{"path", "/tmp/표식.txt"}, {"name", "표식.txt"}, {"what", "표식.txt"}};
  for (const tool_row& row : tool_rows()) {
    SCOPED_TRACE(row.name);
    std::string label = tool_progress_label(ToolCall{"", std::string(row.name), input});
    EXPECT_NE(label, row.name);
    EXPECT_EQ(label.find("{}"), std::string::npos) << label;
    EXPECT_EQ(label.find("표식.txt") != std::string::npos, row.label.fill != label_fill::none) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryLabels, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "english" : "korean"; });

TEST(Registry, ControlToolsAreToldToNoAgentAndRunInTheControlLayer) {
  NoControlBackend backend;
  JobSlot slot;
  for (const tool_row& row : tool_rows()) {
    if (!row.is_control()) continue;
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.schema);
    EXPECT_TRUE(is_control_tool(row.name));
    EXPECT_EQ(find_tool_body(row.name), nullptr);
    // The control procedure asks its own questions, element by element.
    const ToolCall call{"", std::string(row.name), json::object()};
    EXPECT_FALSE(approval_for(call, true, +[](std::string_view) { return true; }));
    auto ran = run_control_tool(call, backend, slot, 0);
    EXPECT_TRUE(ran || !ran.error().starts_with("모르는 조종 도구")) << "the control layer does not know it";
  }
}

}  // namespace
}  // namespace corvane
