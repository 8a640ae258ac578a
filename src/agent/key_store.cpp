#include "agent/key_store.hpp"

#include <fmt/format.h>

#include "base/lang.hpp"
#include "base/redact.hpp"
#include "base/utf8.hpp"

namespace corvane {

bool is_api_key_shape(std::string_view text) {
  if (!text.starts_with(api_key_prefix) || text.size() < 40) return false;
  for (std::size_t i = 0; i < text.size();)
    if (utf8::is_white_space(utf8::next_scalar(text, i))) return false;
  return true;
}

std::string key_hint(std::string_view key) { return std::string(utf8::prefix_chars(key, 6)) + "…"; }

std::optional<std::string> read_api_key(platform::secret_store& store) {
  auto found = store.lookup();
  if (!found || !*found || !utf8::is_valid(**found) || !is_api_key_shape(**found)) return std::nullopt;
  return std::move(**found);
}

std::expected<void, std::string> save_api_key(platform::secret_store& store, std::string_view text) {
  std::string_view key = utf8::trim(text);
  if (!is_api_key_shape(key))
    return std::unexpected(ui_english ? fmt::format("That doesn't look like a key (it should start with {})",
                                                    api_key_prefix)
                                      : fmt::format("키 모양이 맞지 않아요 ({}로 시작해야 해요)", api_key_prefix));
  if (auto stored = store.store(key); !stored)
    return std::unexpected(fmt::format(fmt::runtime(ko_en("키를 저장하지 못했어요: {}", "Couldn't save the key: {}")),
                                       redact_secrets(stored.error())));
  return {};
}

void clear_api_key(platform::secret_store& store) { (void)store.clear(); }

}  // namespace corvane
