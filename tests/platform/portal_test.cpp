/*
 * Checks the parts of the portal code that need no portal: the object path a request will have,
 * the cropping of a full screenshot to one monitor, and the decision whether a file handed over
 * may be deleted. Cropping is tested on a made-up picture whose pixels carry their own
 * coordinates, so a kept part shows where it was cut from. The deletion tests build real files and
 * links in a temporary folder of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "platform/linux/portal/request.hpp"
#include "platform/linux/portal/screenshot.hpp"

namespace corvane::platform::portal {
namespace {

namespace fs = std::filesystem;

// The caller's unique bus name becomes one path element: the leading colon is dropped and each dot
// turns into an underscore, so ":12.7.3" gives "12_7_3".
TEST(portal_request, the_request_path_is_the_one_the_portal_will_use) {
  EXPECT_EQ(request_path(":1.42", "corvane_1_ab"), "/org/freedesktop/portal/desktop/request/1_42/corvane_1_ab");
  EXPECT_EQ(request_path(":12.7.3", "t"), "/org/freedesktop/portal/desktop/request/12_7_3/t");
}

// A token is used as the last element of an object path, where D-Bus allows only letters, digits
// and underscores. A repeated token would give two requests of one connection the same path.
TEST(portal_request, tokens_are_distinct_path_elements) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto token = new_token();
    EXPECT_TRUE(g_variant_is_object_path(request_path(":1.2", token).c_str())) << token;
    EXPECT_TRUE(seen.insert(token).second) << token;
  }
}

// A picture whose every pixel says where it is: red the column, green the row.
ScreenPixels numbered(int width, int height) {
  // Three bytes a pixel, rows packed without padding. A coordinate is stored in one byte and would
  // wrap at 256, so test pictures must stay below that size; the widest here is 80.
  ScreenPixels px{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      px.rgb[(std::size_t(y) * width + x) * 3] = static_cast<std::uint8_t>(x);
      px.rgb[(std::size_t(y) * width + x) * 3 + 1] = static_cast<std::uint8_t>(y);
    }
  return px;
}

struct crop_case {
  const char* name;
  int picture_w, picture_h;
  // The monitor's x, y, width and height, followed by the width and height of the whole X screen,
  // which give the scale between X and the picture.
  std::optional<x11::monitor_area> monitor;
  int want_x, want_y, want_w, want_h;  // the part of the picture kept
};
void PrintTo(const crop_case& c, std::ostream* os) { *os << c.name; }

class crop : public testing::TestWithParam<crop_case> {};

TEST_P(crop, keeps_the_monitor_under_the_pointer) {
  const auto& c = GetParam();
  const auto part = crop_to_monitor(numbered(c.picture_w, c.picture_h), c.monitor);
  ASSERT_EQ(part.width, c.want_w);
  ASSERT_EQ(part.height, c.want_h);
  ASSERT_EQ(part.rgb.size(), std::size_t(c.want_w) * c.want_h * 3);
  // The four corners are enough to pin down the offset and to catch a wrong row stride: at twice
  // the scale, the last column must read 40 + 39 = 79.
  for (int y : {0, c.want_h - 1})
    for (int x : {0, c.want_w - 1}) {
      const auto* p = &part.rgb[(std::size_t(y) * c.want_w + x) * 3];
      EXPECT_EQ(p[0], c.want_x + x) << "column at " << x << "," << y;
      EXPECT_EQ(p[1], c.want_y + y) << "row at " << x << "," << y;
    }
}

// In picture_at_twice_the_scale the factor is 80 / 40 = 2, so x 20 and width 20 become 40 and 40.
// In monitor_beyond_the_screen the right edge is 30 + 20 = 50 on a screen 40 wide, and the whole
// picture is kept. An empty screen gives no scale to compute, with the same result.
INSTANTIATE_TEST_SUITE_P(
    pictures, crop,
    testing::Values(
        crop_case{"monitor_unknown", 40, 20, std::nullopt, 0, 0, 40, 20},
        crop_case{"one_monitor", 40, 20, x11::monitor_area{0, 0, 40, 20, 40, 20}, 0, 0, 40, 20},
        crop_case{"right_of_two", 40, 20, x11::monitor_area{24, 0, 16, 12, 40, 20}, 24, 0, 16, 12},
        crop_case{"below_another", 40, 30, x11::monitor_area{0, 20, 30, 10, 40, 30}, 0, 20, 30, 10},
        // X counts logical pixels where the picture holds the compositor's, at twice the size.
        crop_case{"picture_at_twice_the_scale", 80, 40, x11::monitor_area{20, 0, 20, 20, 40, 20}, 40, 0, 40, 40},
        // A monitor X places outside the screen it reports cannot be found in the picture.
        crop_case{"monitor_beyond_the_screen", 40, 20, x11::monitor_area{30, 0, 20, 20, 40, 20}, 0, 0, 40, 20},
        crop_case{"empty_screen", 40, 20, x11::monitor_area{0, 0, 0, 0, 0, 0}, 0, 0, 40, 20}),
    [](const auto& info) { return std::string(info.param.name); });

class handed_file : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/corvane-portal-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolved once here, so that a temporary folder which is itself reached through a link does
    // not affect the results.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "pictures");
    fs::create_directories(root_ / "elsewhere");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const fs::path& path) {
    std::ofstream(path) << "png";
    return path;
  }
  // Only "pictures" is given as an allowed folder, which makes "elsewhere" the outside for every
  // test.
  bool may_delete(const fs::path& path) { return may_delete_handed_file(path.string(), {root_ / "pictures"}); }

  fs::path root_;
};

TEST_F(handed_file, a_plain_file_in_a_picture_folder_may_go) {
  EXPECT_TRUE(may_delete(write(root_ / "pictures" / "Screenshot.png")));
  // The folder reached through a link is still the folder.
  fs::create_directory_symlink(root_ / "pictures", root_ / "alias");
  write(root_ / "pictures" / "shot2.png");
  EXPECT_TRUE(may_delete(root_ / "alias" / "shot2.png"));
}

TEST_F(handed_file, nothing_outside_the_picture_folders_goes) {
  struct place {
    const char* name;
    fs::path path;
  };
  const auto outside = write(root_ / "elsewhere" / "keep.png");
  fs::create_symlink(outside, root_ / "pictures" / "link.png");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "pictures" / "out");
  fs::create_directories(root_ / "pictures" / "deeper");
  write(root_ / "pictures" / "deeper" / "shot.png");
  // By its path this is a regular file directly in the picture folder; what tells it apart is its
  // link count of 2.
  fs::create_hard_link(outside, root_ / "pictures" / "second-name.png");
  fs::create_directories(root_ / "pictures" / "folder.png");
  for (const auto& p : {place{"another folder", outside}, place{"a link to a file elsewhere", root_ / "pictures" / "link.png"},
                        place{"through a folder link out", root_ / "pictures" / "out" / "keep.png"},
                        place{"a folder below", root_ / "pictures" / "deeper" / "shot.png"},
                        place{"a file with another name elsewhere", root_ / "pictures" / "second-name.png"},
                        place{"a folder", root_ / "pictures" / "folder.png"},
                        place{"no file", root_ / "pictures" / "missing.png"}})
    EXPECT_FALSE(may_delete(p.path)) << p.name;
  // The question alone must leave the file in place, also when asked through the links to it.
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace corvane::platform::portal
