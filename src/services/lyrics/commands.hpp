#pragma once
#include <vector>

#include "framework/command_table.hpp"

namespace corvane::lyrics {

// media_lyrics {title, artist, album, durMs}: the lyrics as a string, or null.
std::vector<framework::command_row> lyrics_commands();

}  // namespace corvane::lyrics
