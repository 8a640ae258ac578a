#pragma once
#include <atomic>
#include <string>
#include <string_view>

namespace corvane {

// The process-wide language flag: false (Korean) until the page reports its language.
// Written only by set_lang; read wherever a user-facing text is built.
extern std::atomic<bool> ui_english;

// Picks the Korean or the English text by ui_english.
inline std::string_view ko_en(std::string_view ko, std::string_view en) {
  return ui_english.load(std::memory_order_relaxed) ? en : ko;
}

// What a page command answers while the part of the app behind it is not built yet; names the
// command so a report says which one.
std::string not_available_yet(std::string_view command);

}  // namespace corvane
