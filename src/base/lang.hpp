#pragma once
#include <atomic>
#include <string_view>

namespace corvane {

// The process-wide language flag: false (Korean) until the page reports its language.
// Written only by set_lang; read wherever a user-facing text is built.
extern std::atomic<bool> ui_english;

// Picks the Korean or the English text by ui_english.
inline std::string_view ko_en(std::string_view ko, std::string_view en) {
  return ui_english.load(std::memory_order_relaxed) ? en : ko;
}

}  // namespace corvane
