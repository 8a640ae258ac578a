#include "tools/control/tools.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

#include "tools/contract/args.hpp"
#include "base/utf8.hpp"

namespace corvane {

namespace {

using result = std::expected<ToolOutcome, std::string>;
using json = nlohmann::json;

constexpr std::size_t kListedElements = 300;
constexpr std::size_t kListedWindows = 40;
constexpr std::size_t kShownNameChars = 40;

result done(std::string text) { return text_outcome(true, std::move(text)); }

template <class T>
std::unexpected<std::string> fail(const control_result<T>& r) {
  return std::unexpected(r.error());
}

std::string element_line(const UiElement& e) {
  std::string line = fmt::format("#{} {} \"{}\"", e.id, element_kind_name(e.kind), utf8::shorten_line(e.name, kShownNameChars));
  if (e.value) line += fmt::format(" = \"{}\"", utf8::shorten_line(*e.value, kShownNameChars));
  line += fmt::format(" @({},{})", e.x + e.width / 2, e.y + e.height / 2);
  if (!e.enabled) line += " (꺼짐)";
  line += '\n';
  return line;
}

result screen_look(const ToolCall&, ControlBackend& backend, JobSlot& slot, window_handle target) {
  auto look = backend.screen_look(target, kListedElements);
  if (!look) return fail(look);
  {
    std::lock_guard guard(slot.lock);
    if (slot.job) {
      slot.job->elements.clear();
      for (const auto& e : look->elements) slot.job->elements.insert_or_assign(e.id, e);
    }
  }
  std::vector<UiElement> ordered = look->elements;
  std::stable_sort(ordered.begin(), ordered.end(), [](const UiElement& a, const UiElement& b) {
    if (a.y / 10 != b.y / 10) return a.y / 10 < b.y / 10;
    return a.x < b.x;
  });
  std::string body = fmt::format("창: {} ({}) · 칸 {}개\n", look->title, window_kind_name(look->kind), ordered.size());
  for (std::size_t i = 0; i < ordered.size() && i < kListedElements; ++i) body += element_line(ordered[i]);
  if (ordered.size() > kListedElements)
    body += fmt::format("…외 {}개 (스크롤하면 더 보여요)\n", ordered.size() - kListedElements);
  ToolOutcome out = image_outcome("image/jpeg", std::move(look->image));
  out.content.push_back(json{{"text", std::move(body)}, {"type", "text"}});
  return out;
}

result ui_set_value(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  std::vector<FieldValue> fields;
  if (auto* items = arg_member(call.input, "items"); items != nullptr && items->is_array()) {
    for (const auto& item : *items) {
      auto id = uint_arg(item, "id");
      auto value = opt_str_arg(item, "value");
      if (id && value) fields.push_back({static_cast<std::uint32_t>(*id), std::move(*value)});
    }
  }
  if (fields.empty()) return std::unexpected("items가 비었어요. [{id, value}] 모양으로 주세요.");
  auto results = backend.ui_set_value(target, std::move(fields));
  if (!results) return fail(results);
  std::vector<std::string> failed;
  for (const auto& r : *results)
    if (!r.ok) failed.push_back(fmt::format("#{} {}", r.id, r.error));
  std::size_t n = results->size();
  if (failed.empty()) return done(fmt::format("{}칸 넣었어요.", n));
  return text_outcome(failed.size() != n,
                      fmt::format("{}칸 넣었어요. 안 된 칸: {}", n - failed.size(), fmt::join(failed, ", ")));
}

result ui_click(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  ClickTarget at;
  if (auto id = id_arg(call.input)) {
    at = *id;
  } else if (auto point = point_args(call.input)) {
    at = ClickPoint{point->first, point->second};
  } else {
    return std::unexpected("id나 x,y를 주세요.");
  }
  if (auto r = backend.ui_click(target, at); !r) return fail(r);
  return done("눌렀어요.");
}

result ui_type(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  if (auto r = backend.ui_type(target, get_str_arg(call.input, "text")); !r) return fail(r);
  return done("쳤어요.");
}

result ui_key(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  if (auto r = backend.ui_key(target, get_str_arg(call.input, "keys")); !r) return fail(r);
  return done("눌렀어요.");
}

result ui_scroll(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  std::string dir = get_str_arg(call.input, "dir");
  ScrollDirection direction = dir == "up"     ? ScrollDirection::up
                              : dir == "left"  ? ScrollDirection::left
                              : dir == "right" ? ScrollDirection::right
                                               : ScrollDirection::down;
  std::uint32_t amount = 3;
  if (auto a = uint_arg(call.input, "amount")) amount = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*a, 1, 30));
  if (auto r = backend.ui_scroll(target, id_arg(call.input), direction, amount); !r) return fail(r);
  return done("스크롤했어요. 바뀐 화면은 screen_look으로 보세요.");
}

result ui_select(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  auto id = id_arg(call.input);
  if (!id) return std::unexpected("id를 주세요.");
  if (auto r = backend.ui_select(target, *id, get_str_arg(call.input, "item")); !r) return fail(r);
  return done("골랐어요.");
}

result window_list(const ToolCall&, ControlBackend& backend, JobSlot&, window_handle target) {
  auto windows = backend.window_list();
  if (windows.empty()) return done("열린 창이 없어요.");
  std::string lines;
  for (std::size_t i = 0; i < windows.size() && i < kListedWindows; ++i) {
    const auto& w = windows[i];
    lines += fmt::format("{}{} — {}\n", w.window == target ? "▸ " : "", w.title, w.detail);
  }
  return done(std::move(lines));
}

result window_target(const ToolCall& call, ControlBackend& backend, JobSlot& slot, window_handle) {
  std::string wanted = get_str_arg(call.input, "title");
  std::string needle = utf8::to_lower(wanted);
  auto windows = backend.window_list();
  auto found = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) {
    return !needle.empty() && utf8::to_lower(w.title).find(needle) != std::string::npos;
  });
  if (found == windows.end()) return std::unexpected(fmt::format("'{}' 창을 못 찾았어요. window_list로 보세요.", wanted));
  {
    std::lock_guard guard(slot.lock);
    if (slot.job) {
      slot.job->target_window = found->window;
      slot.job->elements.clear();
    }
  }
  return done(fmt::format("이제 '{}' 창을 조종해요. screen_look으로 먼저 보세요.", found->title));
}

result table_read(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  auto text = backend.table_read(target, opt_str_arg(call.input, "range"));
  if (!text) return fail(text);
  return done(std::move(*text));
}

result table_write(const ToolCall& call, ControlBackend& backend, JobSlot&, window_handle target) {
  std::vector<TableCell> cells;
  if (auto* list = arg_member(call.input, "cells"); list != nullptr && list->is_array()) {
    for (const auto& cell : *list) {
      auto addr = opt_str_arg(cell, "addr");
      auto value = opt_str_arg(cell, "value");
      if (addr && value) cells.push_back({std::move(*addr), std::move(*value)});
    }
  }
  if (cells.empty()) return std::unexpected("cells가 비었어요. [{addr, value}] 모양으로 주세요.");
  auto written = backend.table_write(target, std::move(cells));
  if (!written) return fail(written);
  return done(fmt::format("{}칸 썼어요.", *written));
}

using control_fn = result (*)(const ToolCall&, ControlBackend&, JobSlot&, window_handle);
const std::map<std::string_view, control_fn> kControlTools = {
    {"screen_look", screen_look}, {"ui_set_value", ui_set_value},   {"ui_click", ui_click},
    {"ui_type", ui_type},         {"ui_key", ui_key},               {"ui_scroll", ui_scroll},
    {"ui_select", ui_select},     {"window_list", window_list},     {"window_target", window_target},
    {"table_read", table_read},   {"table_write", table_write},
};

}  // namespace

std::expected<ToolOutcome, std::string> run_control_tool(const ToolCall& call, ControlBackend& backend, JobSlot& slot,
                                                         window_handle target) {
  auto it = kControlTools.find(call.name);
  if (it == kControlTools.end()) return std::unexpected(fmt::format("모르는 조종 도구: {}", call.name));
  return it->second(call, backend, slot, target);
}

std::string target_window_title(ControlBackend& backend, window_handle window) {
  for (const auto& w : backend.window_list())
    if (w.window == window) return w.title;
  return {};
}

}  // namespace corvane
