#pragma once
// The toggle (the shortcut, a second launch) in its two halves. The shell judges it at once from
// what the page last reported, so that the keyboard is asked for before the page hears of it and
// keys typed from the press on reach the island. The page then opens or folds by what it shows
// itself, and the two can differ: its report of a fold it has just made can still be on its way
// (a busy machine, a launch the moment the island folds), and it opens views the shell counts as
// open already (the capsule a reveal shows). So each toggle is numbered, the page answers it by
// that number with what it then shows, and a judgement the answer belies is mended then.
#include <cstdint>
#include <deque>
#include <optional>

namespace corvane::hover {

class toggle_judge {
 public:
  enum class mend { none, take_keyboard, release_keyboard };

  // A toggle judged now: whether the keyboard was asked for. Returns its number, for the page to
  // answer with.
  std::uint64_t judged(bool asked_keyboard);
  // The page's answer to toggle n, with what it shows now: what the keyboard still needs.
  mend answered(std::uint64_t n, bool shown, bool folded);
  // The island let go of the keyboard. A toggle judged before that and answered open takes it
  // again: two launches at once are both judged from the open island, and the fold the first one
  // makes lets go of the keyboard the second one asked for.
  void released() { ++releases_; }
  // What a toggle now does, as far as the toggles the page has not answered yet tell: the
  // opposite of the latest one (a fold made by the latest launch, whose report can still be on
  // its way, is opened by the next). Nothing while none waits, or from a page that has never
  // answered one: what the page reported then holds.
  std::optional<bool> next_opens() const;
  // Whether the latest toggle asked for the keyboard and the page has not answered it yet: the
  // keyboard that comes meanwhile is the opening's, though the page still says it is folded.
  bool opening_pending() const;

 private:
  struct toggle {
    std::uint64_t n = 0;
    bool asked = false;
    std::uint64_t releases = 0;  // how often the island had let go of the keyboard when judged
  };
  std::uint64_t last_ = 0, releases_ = 0;
  bool answers_ = false;  // the page has answered a toggle
  // The toggles not answered yet, oldest first. A page that never answers (one that knows no
  // numbers) leaves only the latest few.
  std::deque<toggle> waiting_;
};

}  // namespace corvane::hover
