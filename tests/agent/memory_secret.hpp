#pragma once
// A keyring stand-in: one secret in memory, or a keyring that is not there.
#include <optional>
#include <string>

#include "platform/secret_store.hpp"

namespace corvane::testing {

class memory_secret : public platform::secret_store {
 public:
  std::optional<std::string> value;
  std::optional<std::string> failure;  // every call fails with this text
  int stores = 0;

  std::expected<void, std::string> store(std::string_view secret) override {
    if (failure) return std::unexpected(*failure);
    ++stores;
    value = std::string(secret);
    return {};
  }
  std::expected<std::optional<std::string>, std::string> lookup() override {
    if (failure) return std::unexpected(*failure);
    return value;
  }
  std::expected<void, std::string> clear() override {
    if (failure) return std::unexpected(*failure);
    value.reset();
    return {};
  }
};

}  // namespace corvane::testing
