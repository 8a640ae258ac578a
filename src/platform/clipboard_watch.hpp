#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/status_sources.hpp"

namespace corvane::platform {

// What a new owner of the clipboard offers, as far as the watcher needs to know.
struct clipboard_offer {
  bool own = false;             // this process put it there
  bool marked_private = false;  // a password manager's hint says "secret"
  bool has_text = false;
  std::string text;             // UTF-8; only read when it is neither own nor private
};

// Each change of the CLIPBOARD selection, on the UI thread. The content is asked for without
// blocking, so on_change runs a moment after the change. Of a longer text only the first
// `text_cap` bytes are read (the cut may fall inside a character).
std::unique_ptr<watch_handle> start_clipboard_watch(std::function<void(const clipboard_offer&)> on_change,
                                                    std::size_t text_cap);

}  // namespace corvane::platform
