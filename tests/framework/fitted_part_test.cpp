#include <gtest/gtest.h>

#include <ostream>

#include "framework/fitted_part.hpp"

namespace corvane::framework {

void PrintTo(const pixel_rect& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.width << "x" << r.height; }

namespace detail {
namespace {

struct part_case {
  const char* name;
  std::vector<pixel_rect> rects;
  int scale;
  pixel_rect want;
};
void PrintTo(const part_case& c, std::ostream* os) { *os << c.name; }

class fitted_part_of : public testing::TestWithParam<part_case> {};

// The island's frame: 1180 × 520 logical pixels.
TEST_P(fitted_part_of, the_bounding_box_from_the_top_edge_inside_the_frame) {
  const auto& c = GetParam();
  EXPECT_EQ(fitted_part(c.rects, c.scale, 1180, 520), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    regions, fitted_part_of,
    testing::Values(
        part_case{"folded_strip_and_handle", {{370, 0, 441, 7}, {370, 0, 441, 13}}, 1, {370, 0, 441, 13}},
        part_case{"open_island_wider_than_the_strip", {{370, 0, 441, 7}, {290, 0, 601, 231}}, 1, {290, 0, 601, 231}},
        // Physical pixels at scale 2: odd edges round outward, never inward.
        part_case{"scale_2_rounds_outward", {{741, 1, 881, 13}}, 2, {370, 0, 441, 7}},
        // A rectangle below the top still gives a window that hangs from the top edge.
        part_case{"below_the_top", {{100, 50, 10, 10}}, 1, {100, 0, 10, 60}},
        part_case{"beyond_the_frame", {{-5, 0, 2000, 600}}, 1, {0, 0, 1180, 520}},
        part_case{"empty_rects_ignored", {{10, 10, 0, 40}, {370, 0, 441, 7}}, 1, {370, 0, 441, 7}},
        part_case{"nothing", {}, 1, {0, 0, 1, 1}},
        part_case{"only_empty", {{10, 10, 0, 40}}, 1, {0, 0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detail
}  // namespace corvane::framework
