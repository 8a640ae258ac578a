#include "tools/progress.hpp"

#include <fmt/format.h>

#include "base/lang.hpp"
#include "tools/contract/args.hpp"
#include "tools/contract/summary.hpp"
#include "tools/registry.hpp"

namespace corvane {

std::string tool_progress_label(const ToolCall& call) {
  const tool_row* row = find_tool_row(call.name);
  if (row == nullptr) return call.name;
  const progress_label& label = row->label;
  std::string_view form = ko_en(label.ko, label.en);
  switch (label.fill) {
    case label_fill::none: return std::string(form);
    case label_fill::path: return fmt::format(fmt::runtime(form), file_label(get_str_arg(call.input, "path")));
    case label_fill::name: return fmt::format(fmt::runtime(form), get_str_arg(call.input, "name"));
    case label_fill::what: return fmt::format(fmt::runtime(form), get_str_arg(call.input, "what"));
  }
  return call.name;
}

}  // namespace corvane
