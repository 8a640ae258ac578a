#pragma once
// The user's model-API key: kept only in the keyring, read afresh by every user, never copied
// to a file or a log. Every call that reaches the keyring blocks: run it on the blocking pool.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_store.hpp"

namespace corvane {

// The vendor's prefix, at least 40 bytes, and no Unicode white space anywhere.
bool is_api_key_shape(std::string_view text);

// The first six characters and "…": with a well-shaped key, nothing past the fixed prefix.
std::string key_hint(std::string_view key);

// The stored key when there is one and it has the key's shape; any failure reads as none, and a
// stored text of the wrong shape is left where it is.
std::optional<std::string> read_api_key(platform::secret_store& store);

// set_api_key's work on the text the page sent: trims it, checks its shape, stores it. The error
// is the user's text in the page's language, the keyring's reason redacted.
std::expected<void, std::string> save_api_key(platform::secret_store& store, std::string_view text);

// Deletes the key; every failure, nothing stored included, is dropped.
void clear_api_key(platform::secret_store& store);

}  // namespace corvane
