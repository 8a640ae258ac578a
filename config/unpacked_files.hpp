// The page files unpacked once, ahead of the page's requests.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/app_context.hpp"

namespace corvane {

// Serving a page file from the table decodes it, on the UI thread, for every request. This
// set decodes each embedded file once (unpack_all, meant for a background thread, run while
// the web process starts) and then hands out the same bytes without decoding or copying.
// A request that arrives before its file is unpacked, or that names no file by its exact key
// (fallbacks, escapes), is answered by serve_asset as before, so the answers never differ.
// Holds every page file unpacked for the app's life (well under 1 MiB). Thread-safe.
class unpacked_files {
 public:
  // The table's entries must outlive this object; the embedded ones are static.
  explicit unpacked_files(AssetTable table) : table_(table) {}

  // Unpacks every file in the table's order (the page first).
  void unpack_all();

  // What serve_asset(table, request_path) answers; none when even the page is missing.
  std::shared_ptr<const ServedAsset> serve(std::string_view request_path) const;

 private:
  AssetTable table_;
  mutable std::mutex lock_;
  std::unordered_map<std::string_view, std::shared_ptr<const ServedAsset>> unpacked_;
};

}  // namespace corvane
