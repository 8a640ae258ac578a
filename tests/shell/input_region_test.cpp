#include "shell/hover/region.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace corvane::hover {
namespace {

struct region_case {
  const char* name;
  double ww, s;
  page_view page;
  std::vector<catcher_rect> want;
  double drop_zone_h = 0;
};
void PrintTo(const region_case& c, std::ostream* os) { *os << c.name; }

class input_region_of : public testing::TestWithParam<region_case> {};

TEST_P(input_region_of, the_strip_and_what_the_page_shows) {
  const auto& c = GetParam();
  EXPECT_EQ(input_region(c.ww, c.s, c.page, c.drop_zone_h), c.want);
}

// The strip: 220 CSS pixels either side of the centre, rows 0 to 6 CSS pixels inclusive.
INSTANTIATE_TEST_SUITE_P(
    pages, input_region_of,
    testing::Values(
        region_case{"folded", 1180, 1, {false, css_rect{100, 0, 300, 40}}, {{370, 0, 441, 7}}},
        region_case{"shown_without_rect", 1180, 1, {true, std::nullopt}, {{370, 0, 441, 7}}},
        region_case{"shown", 1180, 1, {true, css_rect{290, 0, 600, 230}}, {{370, 0, 441, 7}, {290, 0, 601, 231}}},
        // Fractions are rounded outward: the hit test counts the far edge as inside.
        region_case{"scale_1_5", 1770, 1.5, {true, css_rect{10.5, 2, 100, 20}},
                    {{555, 0, 661, 10}, {15, 3, 151, 31}}},
        region_case{"empty_rect", 1180, 1, {true, css_rect{10, 10, 0, 40}}, {{370, 0, 441, 7}}},
        // A file drag over the strip opens the whole top zone to the drop.
        region_case{"file_drag", 1180, 1, {false, std::nullopt}, {{370, 0, 441, 7}, {0, 0, 1180, 216}}, 216}),
    [](const auto& info) { return std::string(info.param.name); });

// A window as large as its region takes in the folded island's handle, which hangs under the
// strip down to 12 CSS pixels; the input region itself is kept whole.
TEST(shown_region, adds_the_handle_rows_under_the_strip) {
  for (const double s : {1.0, 2.0}) {
    for (const page_view& page : {page_view{false, std::nullopt}, page_view{true, css_rect{290, 0, 600, 230}}}) {
      auto want = input_region(1180 * s, s, page, 0);
      want.push_back({static_cast<std::int32_t>(370 * s), 0, static_cast<std::int32_t>(440 * s + 1),
                      static_cast<std::int32_t>(12 * s + 1)});
      EXPECT_EQ(shown_region(1180 * s, s, page, 0), want) << "scale " << s << " shown " << page.shown;
    }
  }
}

}  // namespace
}  // namespace corvane::hover
