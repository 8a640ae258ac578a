#pragma once
// The part of a player's report that its MPRIS properties give, apart from the bus so that any
// values a player sends can be tested and fuzzed. Linux only: it speaks GLib's variants.
#include <glib.h>

#include "platform/media_players.hpp"

namespace corvane::platform {

// Fills the title, artist, album, cover address and length from the Player interface's
// Metadata, the playing flag and position from its other properties, and the name and desktop
// entry from the root interface's. Each dictionary is an a{sv} as GetAll answers it, or null; a
// member of another type than expected reads as empty or 0, as does a missing one.
void read_player_properties(GVariant* player, GVariant* root, player_report& report);

}  // namespace corvane::platform
