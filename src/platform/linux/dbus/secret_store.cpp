/*
 * Keeps a secret for a service and user pair in the desktop keyring through libsecret. The factory
 * at the end hands out an object that holds only those two attributes and a display label, so each
 * store, lookup and clear goes to the keyring again and nothing is cached here. The calls are
 * libsecret's synchronous ones and block their thread, for instance while the keyring waits to be
 * unlocked.
 */
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>

namespace corvane::platform {
namespace {

const SecretSchema* schema() {
  // Named after the app so other programs' entries with the same attribute names never match.
  static const SecretSchema s = {
      "kr.corvane.app.ApiKey",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership of the error: the text is copied out before the free, so callers must not touch
// the pointer afterwards. Null gives the fallback text.
std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unknown keyring error";
  if (error) g_error_free(error);
  return text;
}

class keyring final : public secret_store {
 public:
  keyring(std::string service, std::string user, std::string label)
      : service_(std::move(service)), user_(std::move(user)), label_(std::move(label)) {}

  std::expected<void, std::string> store(std::string_view secret) override {
    // libsecret wants a null-terminated string, which a string_view does not promise.
    std::string copy(secret);
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label_.c_str(), copy.c_str(),
                                             nullptr, &error, "service", service_.c_str(), "user", user_.c_str(),
                                             nullptr);
    // The copy held the key; leave nothing of it in freed memory.
    std::fill(copy.begin(), copy.end(), '\0');
    if (!ok) return std::unexpected(take_error(error));
    return {};
  }

  std::expected<std::optional<std::string>, std::string> lookup() override {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(), "user",
                                               user_.c_str(), nullptr);
    if (error) return std::unexpected(take_error(error));
    // Null without an error means that nothing is stored, which callers get as an empty optional
    // rather than a failure.
    if (!found) return std::optional<std::string>();
    std::string value(found);
    secret_password_free(found);
    return std::optional<std::string>(std::move(value));
  }

  std::expected<void, std::string> clear() override {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "user", user_.c_str(),
                               nullptr);
    // The call's boolean is not used because it is also false when nothing matched, so clearing an
    // absent secret succeeds.
    if (error) return std::unexpected(take_error(error));
    return {};
  }

 private:
  std::string service_, user_, label_;
};

}  // namespace

std::shared_ptr<secret_store> keyring_secret(std::string service, std::string user, std::string label) {
  return std::make_shared<keyring>(std::move(service), std::move(user), std::move(label));
}

}  // namespace corvane::platform
