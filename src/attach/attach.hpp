#pragma once
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// A ContentBlock is a JSON object: {"type":"image"|"document"|"text", ...} with its members in
// ascending byte order of their names. Every function here blocks: callers run them on the
// blocking pool. Error texts are Korean and reach the model unchanged.

// Reads each file in order; a file that fails becomes the line "{display name}: {error}".
std::pair<std::vector<nlohmann::json>, std::vector<std::string>> read_attachments(
    std::span<const std::string> paths);

// One file into one ContentBlock, or an error text.
std::expected<nlohmann::json, std::string> read_attachment(std::string_view path);

// The final path component (invalid UTF-8 replaced), or the whole path when there is none
// (a path ending in "..", the root). Names blocks and error lines.
std::string display_name(std::string_view path);

// The lower-cased text after the final component's last dot; empty when there is none (also
// for a name such as ".docx" whose only dot leads).
std::string file_extension(std::string_view path);

// A plain text file (≤ 204800 bytes, no NUL) decoded to UTF-8, or the error text.
std::expected<std::string, std::string> read_text_file(std::string_view path);

// A text file's bytes as UTF-8: UTF-16 little-endian after its byte-order mark, else UTF-8 with
// a leading mark dropped and invalid bytes replaced. Nothing when the bytes hold a NUL: no text.
std::optional<std::string> decode_text_bytes(std::string_view bytes);

}  // namespace corvane
