#pragma once
// The names of the events the page listens for (ui/src/events.js), one constant each, so an
// emitter cannot misspell one and the page's list is checked against this one.
#include <array>
#include <string_view>

namespace corvane::event_names {

inline constexpr char agent[] = "corvane://agent";        // agent events, {"t": kind, ...}
inline constexpr char conn[] = "corvane://conn";          // a login probe finished
inline constexpr char hover[] = "corvane://hover";        // pointer over the hit rectangle or not
inline constexpr char reveal[] = "corvane://reveal";      // show the island ("hover")
inline constexpr char outside[] = "corvane://outside";    // pressed outside the island
inline constexpr char filedrag[] = "corvane://filedrag";  // a file drag over the top zone or not
inline constexpr char filedrop[] = "corvane://filedrop";  // the drop catcher's enter, drop, leave
inline constexpr char toggle[] = "corvane://toggle";      // shortcut or second launch
inline constexpr char shortcut[] = "corvane://shortcut";  // the toggle shortcut's label changed
inline constexpr char reminders[] = "corvane://reminders";
inline constexpr char todos[] = "corvane://todos";
inline constexpr char remind[] = "corvane://remind";      // a reminder is due
inline constexpr char media[] = "corvane://media";
inline constexpr char sys[] = "corvane://sys";            // power, audio, camera and downloads
inline constexpr char clip[] = "corvane://clip";
inline constexpr char escape[] = "corvane://escape";      // Escape while folded, asked
inline constexpr char escape_held[] = "corvane://escape_held";  // whether that Escape is caught

inline constexpr std::array<std::string_view, 17> all{
    agent, conn, hover, reveal, outside, filedrag, filedrop, toggle, shortcut,
    reminders, todos, remind, media, sys, clip, escape, escape_held};

}  // namespace corvane::event_names
