#include "config/unpacked_files.hpp"

namespace corvane {

void unpacked_files::unpack_all() {
  // Kept under the request path that names the file, with serve_asset's own answer for it: a
  // key that decoding would change (an escape, a trailing slash) keeps the answer it gets.
  for (const AssetEntry& entry : table_.entries()) {
    auto served = serve_asset(table_, entry.key);
    if (!served) continue;
    // Unpacking leaves room for up to four times the packed size; kept for the app's life, the
    // file keeps only its own bytes.
    served->body.shrink_to_fit();
    auto file = std::make_shared<const ServedAsset>(std::move(*served));
    std::lock_guard hold(lock_);
    unpacked_.emplace(entry.key, std::move(file));
  }
}

std::shared_ptr<const ServedAsset> unpacked_files::serve(std::string_view request_path) const {
  {
    std::lock_guard hold(lock_);
    if (auto found = unpacked_.find(request_path); found != unpacked_.end()) return found->second;
  }
  auto served = serve_asset(table_, request_path);
  if (!served) return nullptr;
  return std::make_shared<const ServedAsset>(std::move(*served));
}

}  // namespace corvane
