#pragma once
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update {

// The update host's root: the version file is its "version.json", and an offered download must
// lie under it.
inline constexpr std::string_view update_root = "https://corvane.kr/";

// One request's whole time, from sending to the last byte of the body.
inline constexpr long time_limit_ms = 8000;
// version.json is a few hundred bytes; a body past this is no version file.
inline constexpr std::size_t body_limit = 1 << 20;

// "v1.2.3" → {1, 2, 3}: trimmed, leading lower-case v's dropped, split at full stops; a piece
// that is not a plain decimal number (an optional +, then digits, within 64 bits) counts as 0.
std::vector<std::uint64_t> version_parts(std::string_view version);
// Compared position by position, a missing one counting as 0.
bool version_is_newer(std::string_view a, std::string_view b);

// What a version.json text offers: {"version", "url", "notes"} when it names a version newer than
// `own` under `root` (notes in the interface's language), null when it does not; or the text of
// why the file cannot be read.
std::expected<nlohmann::ordered_json, std::string> read_version_file(std::string_view body, std::string_view own,
                                                                     std::string_view root);

// {"version", "url", "notes"} when the host offers a version newer than `own` under `root`
// (notes in the interface's language), null when it does not; or the failure's text.
// Blocking (one HTTP request): run it on the blocking pool. Tests pass a loopback root.
std::expected<nlohmann::ordered_json, std::string> check_update(std::string_view own,
                                                                std::string_view root = update_root,
                                                                long limit_ms = time_limit_ms);

}  // namespace corvane::update
