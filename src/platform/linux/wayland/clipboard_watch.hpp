#pragma once
// Copies made anywhere on a wlroots desktop, through the data-control protocol: a Wayland client
// hears of the clipboard only while it has the keyboard focus, which the island rarely has.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clipboard_watch.hpp"

namespace corvane::platform::wayland {

// Nothing when the compositor offers no data control. on_change runs on the UI thread (the
// default GLib main context).
std::unique_ptr<watch_handle> start_data_control_watch(std::function<void(const clipboard_offer&)> on_change,
                                                       std::size_t text_cap);

// The text this process last put on the clipboard, so its own copies are told apart.
void note_own_copy(const std::string& text);

// Puts text on the clipboard through the running data-control watch, which serves it to every
// app until another copy replaces it; false when no watch runs. Any thread.
bool set_clipboard_text(const std::string& text);

// How many times apps have read this process's copies so far.
std::uint64_t own_copy_reads();
// How many there were when this process last put text on the clipboard.
std::uint64_t own_copy_reads_at_copy();
// A read of a copy that GTK serves (where no data-control watch does).
void note_own_copy_read();
// Whether this process has put text on the clipboard, whose reads are then counted.
bool own_copy_held();
// Waits until apps have read this process's copies more than `seen` times in all, or until the
// deadline, and then while further reads follow within a quarter of a second; true when one did.
// False at once when this process has put nothing on the clipboard.
bool wait_own_copy_read(std::uint64_t seen, std::chrono::milliseconds deadline);

}  // namespace corvane::platform::wayland
