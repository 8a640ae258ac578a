// What a media player says about itself over MPRIS: the Player and root interfaces' properties
// as GLib's serialised a{sv} (any member of any type, damaged data included), read into a report,
// then into the record and event the page is sent.
#include <glib.h>

#include "platform/linux/dbus/mpris_report.hpp"
#include "services/media/now_playing.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

namespace {

// Serialised data is checked by GLib as it is read (not trusted): damaged bytes read as the
// type's default value, as a player's message would.
GVariant* vardict(std::string_view bytes) {
  GBytes* held = g_bytes_new(bytes.data(), bytes.size());
  GVariant* v = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, held, FALSE));
  g_bytes_unref(held);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Two bytes give the Player dictionary's length; what follows it is the root dictionary.
  const std::size_t player_size = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
  const std::string_view rest = fuzz::as_text(data + 2, size - 2);
  GVariant* player = vardict(rest.substr(0, player_size));
  GVariant* root = vardict(rest.substr(player_size));

  platform::player_report report;
  report.bus_name = "vlc.instance42";
  report.sampled_unix_ms = 1'700'000'000'000;
  platform::read_player_properties(player, root, report);
  g_variant_unref(player);
  g_variant_unref(root);

  require(utf8::is_valid(media::player_display_name(report)), "a player's name is UTF-8");
  for (std::int64_t now : {std::int64_t(0), report.sampled_unix_ms + 250, std::int64_t(INT64_MAX)}) {
    auto record = media::now_playing_from(report, now, std::nullopt);
    if (!record) {
      require(report.title.empty(), "only a report without a title gives no record");
      continue;
    }
    require(record->at <= 3'600'000, "a position sample's age is held to an hour");
    const std::string text = media::to_json(record).dump();  // strict: throws on bad UTF-8
    require(!text.empty(), "a record has its event");
    require(media::same_for_page(record, record), "a record is the same as itself");
  }
  return 0;
}
