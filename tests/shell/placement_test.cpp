/*
 * Checks the placement of the island on a monitor: each case feeds a monitor's origin, size and
 * scale to the function and compares the whole spot it returns. The island is 1180 wide at scale
 * 1, is centred across the monitor and takes the monitor's own top edge.
 */
#include "shell/placement.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace corvane {
namespace {

struct placement_case {
  const char* name;
  monitor_area monitor;
  island_spot want;
};
void PrintTo(const placement_case& c, std::ostream* os) { *os << c.name; }


class placement : public testing::TestWithParam<placement_case> {};

TEST_P(placement, puts_the_island_at_the_top_centre) {
  EXPECT_EQ(island_placement(GetParam().monitor), GetParam().want);
}

// Width is rounded first, then half the leftover is truncated: at 2.375, 1180 becomes 2802.5, so
// 2803, and (3840 − 2803) / 2 = 518.5 gives 518.
INSTANTIATE_TEST_SUITE_P(
    monitors, placement,
    testing::Values(
        placement_case{"full_hd_at_150", {0, 0, 1920, 1080, 1.5}, {75, 0, 1770}},
        placement_case{"odd_width_at_100", {0, 0, 1921, 1080, 1.0}, {370, 0, 1180}},
        placement_case{"narrower_than_island", {0, 0, 1024, 768, 1.0}, {-78, 0, 1180}},
        // (1023 − 1180) / 2 = −78.5 truncates toward zero, not down to −79.
        placement_case{"narrower_odd_truncates_toward_zero", {0, 0, 1023, 768, 1.0}, {-78, 0, 1180}},
        placement_case{"scale_125_is_exact", {0, 0, 2560, 1440, 1.25}, {542, 0, 1475}},
        placement_case{"half_rounds_away_from_zero", {0, 0, 3840, 2160, 2.375}, {518, 0, 2803}},
        placement_case{"second_monitor_to_the_right", {1920, 0, 2560, 1440, 2.0}, {2020, 0, 2360}},
        placement_case{"monitor_left_of_origin_and_lower", {-1280, 200, 1280, 1024, 1.0}, {-1230, 200, 1180}},
        placement_case{"absurd_scale_saturates", {0, 0, 1920, 1080, 1e12}, {-1073740863, 0, 2147483647}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
