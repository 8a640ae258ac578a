/*
 * Decides which framework operations a page may call, by matching exact names against a fixed
 * list. The list is written in groups for reading, so the builder sorts its own set before
 * returning it, and the check relies on that order for its binary search. Whatever is not listed
 * is refused.
 */
#include <algorithm>
#include <array>

#include "config/page_permissions.hpp"

namespace corvane {
namespace {

// By group: events 4, application 8, images 5, menus 22, paths 8, resources 1, tray 12,
// web views 4, windows 28. Window operations are queries, apart from toggling maximise.
constexpr auto allowed_operations = std::to_array<std::string_view>({
    "event:listen", "event:unlisten", "event:emit", "event:emit_to",

    "app:version", "app:name", "app:identifier", "app:bundle_type", "app:framework_version",
    "app:supports_multiple_windows", "app:register_listener", "app:remove_listener",

    "image:from_bytes", "image:from_path", "image:new", "image:rgba", "image:size",

    "menu:new", "menu:get", "menu:items", "menu:append", "menu:prepend", "menu:insert",
    "menu:remove", "menu:remove_at", "menu:popup", "menu:create_default",
    "menu:set_as_app_menu", "menu:set_as_window_menu", "menu:set_as_help_menu",
    "menu:set_as_windows_menu", "menu:text", "menu:set_text", "menu:is_enabled",
    "menu:set_enabled", "menu:set_accelerator", "menu:is_checked", "menu:set_checked",
    "menu:set_icon",

    "path:resolve_directory", "path:resolve", "path:normalize", "path:join", "path:dirname",
    "path:extname", "path:basename", "path:is_absolute",

    "resources:close",

    "tray:new", "tray:get_by_id", "tray:remove_by_id", "tray:set_icon", "tray:set_menu",
    "tray:set_tooltip", "tray:set_title", "tray:set_visible", "tray:set_temp_dir_path",
    "tray:set_icon_as_template", "tray:set_show_menu_on_left_click",
    "tray:set_show_menu_on_right_click",

    "webview:list", "webview:position", "webview:size", "webview:toggle_devtools",

    "window:list", "window:title", "window:theme", "window:scale_factor",
    "window:inner_position", "window:outer_position", "window:inner_size", "window:outer_size",
    "window:current_monitor", "window:primary_monitor", "window:monitor_from_point",
    "window:available_monitors", "window:cursor_position", "window:is_fullscreen",
    "window:is_minimized", "window:is_maximized", "window:is_focused", "window:is_decorated",
    "window:is_resizable", "window:is_maximizable", "window:is_minimizable",
    "window:is_closable", "window:is_visible", "window:is_enabled",
    "window:is_always_on_top", "window:is_always_on_bottom", "window:is_skip_taskbar",
    "window:toggle_maximize",
});
// Guards the total of 92 only: adding or dropping a name stops the build until the sum is changed
// too, but a misspelt name still compiles.
static_assert(allowed_operations.size() == 4 + 8 + 5 + 22 + 8 + 1 + 12 + 4 + 28);

}  // namespace

// All three conditions must hold. Names match whole and by case, so "window:title" passes for the
// island while "window:Title" or "window" does not. An empty set of operations refuses everything.
bool PagePermissions::allows(std::string_view operation, std::string_view window_label,
                             bool own_origin) const {
  // The search needs operations in ascending order; a PagePermissions filled in elsewhere must be
  // sorted as well, or listed names may be missed.
  return own_origin && window_label == window &&
         std::ranges::binary_search(operations, operation);
}

PagePermissions island_page_permissions() {
  PagePermissions permissions{.window = "island",
                              .operations = {allowed_operations.begin(), allowed_operations.end()}};
  // The table starts with "event:listen", but in byte order "app:bundle_type" comes first. Without
  // this sort, allows() could refuse operations that are in the list.
  std::ranges::sort(permissions.operations);
  return permissions;
}

}  // namespace corvane
