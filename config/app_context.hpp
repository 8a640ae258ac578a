#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The one window the app has, as the framework creates it at start-up.
struct WindowSettings {
  std::string label;          // "island"
  std::string page;           // "index.html", relative to the app's own origin
  std::string title;          // never drawn
  int width = 0, height = 0;  // inner size at creation, logical pixels
  bool resizable = false, maximizable = false, minimizable = false, closable = true;
  bool decorations = false, transparent = true, shadow = false, always_on_top = true;
  bool skip_taskbar = true, visible = false, focused = false, focusable = true;
  bool file_drop = true, zoom_keys = false, persistent_storage = true;
};

// One embedded page file: its key ("/index.html") and the Brotli stream of the whole file.
struct AssetEntry {
  std::string_view key;
  std::span<const uint8_t> brotli;
};

// The compiled-in page files. Lookups decode the stored stream on every call (nothing cached);
// a stream that fails to decode, or decodes past the cap, counts as a missing file.
class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}
  std::optional<std::vector<uint8_t>> lookup(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

struct ServedAsset {
  std::vector<uint8_t> body;
  std::string media_type;
};

// Serves a request path of the app's origin: one trailing "/" dropped, percent-decoded, "" → the
// page; then the path, path + ".html", path + "/index.html", "/index.html", first hit wins.
// None only when even the page itself is missing.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

struct AppContext {
  std::string product_name;  // "Corvane"
  std::string version;       // "0.3.0"
  std::string identifier;    // "kr.corvane.app"
  std::string description;
  WindowSettings window;
  AssetTable assets;
};

// Builds the compiled-in context. Reads nothing from disk.
AppContext build_app_context();

}  // namespace corvane
