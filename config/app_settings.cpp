#include "config/app_context.hpp"

#include "base/paths.hpp"
#include "base/version.hpp"

namespace corvane {
namespace {

WindowSettings island_window() {
  WindowSettings w;
  w.label = "island";
  w.page = "index.html";
  w.title = "Corvane";
  w.width = 1180;
  w.height = 520;
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = false;
  w.closable = true;
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  // The setup step places the window first and only then shows it.
  w.visible = false;
  w.focused = false;
  w.focusable = true;  // the toggle shortcut hands it the keyboard focus
  w.file_drop = true;
  w.zoom_keys = false;
  w.persistent_storage = true;  // the page keeps its settings in web storage across runs
  return w;
}

}  // namespace

AppContext make_app_context(std::span<const AssetEntry> page_files) {
  return AppContext{
      .product_name = "Corvane",
      .version = std::string(program_version),
      .identifier = app_identifier,
      .description = "Corvane — 화면을 같이 보는 AI",
      .window = island_window(),
      .assets = AssetTable(page_files),
  };
}

}  // namespace corvane
