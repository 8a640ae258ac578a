#include "services/clipboard/clip.hpp"

#include "base/event_names.hpp"
#include "base/redact.hpp"
#include "base/utf8.hpp"

namespace corvane::clipboard {

std::optional<std::string> clip_text_to_send(const platform::clipboard_offer& offer) {
  if (offer.own || offer.marked_private || !offer.has_text) return std::nullopt;
  std::string_view text = offer.text;
  text = text.substr(0, text.find('\0'));
  std::string kept = utf8::lossy(utf8::prefix_chars(text, max_clip_chars));
  if (utf8::is_blank(kept)) return std::nullopt;
  if (redact_secrets(kept) != kept) return std::nullopt;
  return kept;
}

void start_clipboard_watcher(const framework::app_handle& app) {
  static std::unique_ptr<platform::watch_handle> watch;
  if (watch) return;
  watch = platform::start_clipboard_watch(
      [app](const platform::clipboard_offer& offer) {
        if (auto text = clip_text_to_send(offer)) app.emit(event_names::clip, event_payload(*text));
      },
      max_clip_bytes);
}

}  // namespace corvane::clipboard
