#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/linux/dbus/mpris_report.hpp"

namespace corvane::platform {
namespace {

// The Player interface's properties with the given length and position values.
GVariant* player_with(GVariant* length, GVariant* position) {
  GVariantBuilder meta;
  g_variant_builder_init(&meta, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&meta, "{sv}", "xesam:title", g_variant_new_string("노래"));
  g_variant_builder_add(&meta, "{sv}", "mpris:length", length);
  GVariantBuilder player;
  g_variant_builder_init(&player, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&player, "{sv}", "Metadata", g_variant_builder_end(&meta));
  g_variant_builder_add(&player, "{sv}", "Position", position);
  return g_variant_ref_sink(g_variant_builder_end(&player));
}

// Players send lengths and positions in whatever number type they like; a double out of the
// 64-bit range, or not a number, is held at the limit (or 0) instead of converted as it is.
TEST(mpris_report, numbers_of_any_type_and_range_are_read_within_64_bits) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Row {
    const char* name;
    GVariant* value;
    std::int64_t expected;
  };
  const Row rows[] = {
      {"int64", g_variant_new_int64(215'000'000), 215'000'000},
      {"uint64 past the signed range", g_variant_new_uint64(std::uint64_t(max) + 5), max},
      {"uint32", g_variant_new_uint32(4'000'000'000u), 4'000'000'000},
      {"double", g_variant_new_double(1.5e6), 1'500'000},
      {"huge double", g_variant_new_double(1e300), max},
      {"huge negative double", g_variant_new_double(-1e300), min},
      {"not a number", g_variant_new_double(std::nan("")), 0},
      {"infinity", g_variant_new_double(INFINITY), max},
      {"a string is no number", g_variant_new_string("12"), 0},
  };
  for (const auto& row : rows) {
    GVariant* player = player_with(row.value, row.value);  // the dictionary takes both references
    player_report report;
    read_player_properties(player, nullptr, report);
    EXPECT_EQ(report.length_us, row.expected) << row.name;
    EXPECT_EQ(report.position_us, row.expected) << row.name;
    EXPECT_EQ(report.title, "노래") << row.name;
    g_variant_unref(player);
  }
}

}  // namespace
}  // namespace corvane::platform
