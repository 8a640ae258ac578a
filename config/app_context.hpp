// The compiled-in application configuration and the embedded page files.
#pragma once
#include <cstddef>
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
  // WebKitGTK binds no zoom keys of its own (nor Ctrl with the wheel), so zoom_keys = false holds
  // with nothing to switch off; the framework adds none for true.
  bool file_drop = true, zoom_keys = false, persistent_storage = true;
};

// One embedded page file: its key ("/index.html") and the Brotli stream of the whole file.
struct AssetEntry {
  std::string_view key;
  std::span<const uint8_t> brotli;
};

// Largest unpacked page file we accept. The real files are well under 1 MiB; the cap only
// keeps a damaged or hostile stream from growing without bound.
inline constexpr std::size_t asset_unpacked_cap = std::size_t{16} << 20;

// The compiled-in page files. Lookups decode the stored stream on every call (nothing cached);
// a stream that fails to decode, or decodes past the cap, counts as a missing file.
// Keys match exactly (bytes and length); lookup does not normalise, serve_asset does.
// Read-only after construction: safe to share between threads.
class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries,
                      std::size_t max_unpacked = asset_unpacked_cap)
      : entries_(entries), max_unpacked_(max_unpacked) {}
  std::optional<std::vector<uint8_t>> lookup(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }
  std::size_t max_unpacked() const { return max_unpacked_; }

 private:
  std::span<const AssetEntry> entries_;
  std::size_t max_unpacked_;
};

struct ServedAsset {
  std::vector<uint8_t> body;
  std::string media_type;
};

// Serves a request path of the app's origin: one trailing "/" dropped, percent-decoded, "" → the
// page; then the path, path + ".html", path + "/index.html", "/index.html", first hit wins.
// A path without a leading "/" gets one; a query or fragment is ignored; a malformed escape or
// an escaped NUL names no file, so such a request gets the page. The media type follows the
// file that was found. None only when even the page itself is missing.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The media type for a key, by its extension (case-insensitive); "application/octet-stream"
// when unknown.
std::string_view media_type_for(std::string_view key);

struct AppContext {
  std::string product_name;  // "Corvane"
  std::string version;       // program_version (base/version.hpp)
  std::string identifier;    // app_identifier, "kr.corvane.app"
  std::string description;
  WindowSettings window;
  AssetTable assets;
};

// The context with the given page files; everything else is the compiled-in configuration.
AppContext make_app_context(std::span<const AssetEntry> page_files);

// Builds the compiled-in context with the page files embedded at build time. Reads nothing
// from disk.
AppContext build_app_context();

}  // namespace corvane
