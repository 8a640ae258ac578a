#pragma once
// One secret in the desktop's keyring (the Secret Service), found by two attributes. Every call
// talks to the keyring over D-Bus and blocks: never call it on the UI thread. There is no file
// fallback: without a keyring, storing fails and reading finds nothing.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

class secret_store {
 public:
  virtual ~secret_store() = default;
  // Replaces the stored secret. The error is the keyring's own text.
  virtual std::expected<void, std::string> store(std::string_view secret) = 0;
  // The stored secret, none when there is none; the error is the keyring's text.
  virtual std::expected<std::optional<std::string>, std::string> lookup() = 0;
  // Removes it; removing what is not there succeeds.
  virtual std::expected<void, std::string> clear() = 0;
};

// The keyring entry with attributes service = `service` and user = `user`, labelled `label`.
std::shared_ptr<secret_store> keyring_secret(std::string service, std::string user, std::string label);

}  // namespace corvane::platform
