#include "tools/catalogue.hpp"

#include <span>

#include "tools/registry.hpp"

namespace corvane {

namespace {

using json = nlohmann::json;

json schema_def(std::string_view name, std::string_view description, json properties,
                std::span<const std::string_view> required) {
  json schema = {{"properties", properties.is_null() ? json::object() : std::move(properties)},
                 {"required", json::array()},
                 {"type", "object"}};
  for (auto r : required) schema["required"].push_back(r);
  return json{{"description", description}, {"input_schema", std::move(schema)}, {"name", name}};
}

}  // namespace

bool is_control_tool(std::string_view name) {
  const tool_row* row = find_tool_row(name);
  return row != nullptr && row->is_control();
}

json tool_def(std::string_view name, std::string_view description, json properties,
              std::initializer_list<std::string_view> required) {
  return schema_def(name, description, std::move(properties), std::span(required.begin(), required.size()));
}

json tool_catalogue() {
  json tools = json::array();
  for (const tool_row& row : tool_rows())
    if (const auto& schema = row.schema)
      tools.push_back(schema_def(row.name, schema->description, schema->properties, schema->required));
  return tools;
}

}  // namespace corvane
