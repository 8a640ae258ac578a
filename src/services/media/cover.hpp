#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace corvane::media {

// Covers larger than this are not read.
inline constexpr std::size_t max_cover_bytes = 2'000'000;

// The image type from the first bytes; "image/jpeg" when they match no known type.
std::string_view image_mime(std::string_view bytes);

// The cover a player names (mpris:artUrl) as a data: URL: a file:// address read directly, an
// http(s) one fetched with a short time-out. Nothing when it cannot be read, is empty or is
// larger than max_cover_bytes. Blocking: the blocking pool.
std::optional<std::string> fetch_cover(std::string_view url);

}  // namespace corvane::media
