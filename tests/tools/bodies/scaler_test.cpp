/*
 * Follows an image through its three steps: fitted_size picks the target size, resize_triangle
 * scales the pixels to it, and encode_jpeg packs the result. Pixels are RGB, three bytes each, in
 * rows without padding. Sizes and uniform colours are compared exactly, while mixed colours and
 * decoded JPEG pixels get a tolerance.
 */
#include "tools/bodies/scaler.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <numeric>

#include "tools/bodies/jpeg.hpp"

namespace corvane {
namespace {

RgbImage solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
  }
  return image;
}

TEST(FittedSize, LongerSideAtMost1568) {
  struct row { int w, h; ImageSize expected; };
  // The longer side becomes 1568 and the other follows in proportion: 1080 x 1568 / 1920 = 882.
  // Images that already fit are not enlarged, and 4000x1, whose height would be 0.39, keeps a
  // height of 1.
  const row rows[] = {
      {1920, 1080, {1568, 882}}, {1568, 1000, {1568, 1000}}, {1280, 1568, {1280, 1568}},
      {3840, 2160, {1568, 882}}, {4000, 1, {1568, 1}},       {1, 4000, {1, 1568}},
      {2560, 1440, {1568, 882}}, {1569, 1569, {1568, 1568}}, {100, 50, {100, 50}},
  };
  for (const auto& r : rows) EXPECT_EQ(fitted_size(r.w, r.h), r.expected) << r.w << "x" << r.h;
}

TEST(ResizeTriangle, OutputSizesAndUniformColourStays) {
  struct row { int w, h, nw, nh; };
  const row rows[] = {{1920, 1080, 1568, 882}, {4000, 3, 1568, 1}, {7, 5, 3, 2}, {3, 2, 7, 5}, {10, 10, 1, 1}};
  for (const auto& r : rows) {
    auto out = resize_triangle(solid(r.w, r.h, 12, 200, 77), r.nw, r.nh);
    ASSERT_EQ(out.width, r.nw);
    ASSERT_EQ(out.height, r.nh);
    ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(r.nw) * r.nh * 3);
    // A weighted mean of equal values is that value, provided the weights sum to one even at the
    // borders, so no rounding slack is allowed.
    for (std::size_t i = 0; i < out.pixels.size(); i += 3) {
      ASSERT_EQ(out.pixels[i], 12);
      ASSERT_EQ(out.pixels[i + 1], 200);
      ASSERT_EQ(out.pixels[i + 2], 77);
    }
  }
}

TEST(ResizeTriangle, HalvingAveragesNeighbours) {
  // Columns alternating 0 and 200: with the reach widened to two source pixels each output
  // pixel sees both colours and lands near the middle instead of picking one of them.
  RgbImage image{8, 1, {}};
  for (int x = 0; x < 8; ++x) image.pixels.insert(image.pixels.end(), 3, x % 2 ? 200 : 0);
  auto out = resize_triangle(image, 4, 1);
  // The first and last output pixels are left out, since there the reach runs past the image and
  // the two colours no longer balance.
  for (int x = 1; x < 3; ++x) {
    EXPECT_NEAR(out.pixels[static_cast<std::size_t>(x) * 3], 100, 30) << x;
  }
}

TEST(ResizeTriangle, SameSizeIsUnchanged) {
  RgbImage image{2, 1, {1, 2, 3, 4, 5, 6}};
  EXPECT_EQ(resize_triangle(image, 2, 1).pixels, image.pixels);
}

TEST(EncodeJpeg, BaselineJfifWithoutChromaSubsampling) {
  auto jpeg = encode_jpeg(solid(64, 48, 255, 0, 0), 80);
  ASSERT_TRUE(jpeg);
  ASSERT_GT(jpeg->size(), 20u);
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8);
  // The start marker, the APP0 marker and the segment length take two bytes each, so the
  // identifier begins at offset 6.
  EXPECT_EQ(std::string(jpeg->begin() + 6, jpeg->begin() + 10), "JFIF");
  // A baseline frame header (SOF0) and no progressive one (SOF2).
  bool sof0 = false, sof2 = false;
  // Inside compressed data 0xFF is followed by 0x00 or a restart marker, so pixel data cannot pass
  // for a frame header.
  for (std::size_t i = 0; i + 1 < jpeg->size(); ++i) {
    if ((*jpeg)[i] != 0xFF) continue;
    sof0 |= (*jpeg)[i + 1] == 0xC0;
    sof2 |= (*jpeg)[i + 1] == 0xC2;
  }
  EXPECT_TRUE(sof0);
  EXPECT_FALSE(sof2);

  tjhandle decoder = tjInitDecompress();
  int w = 0, h = 0, subsamp = -1, colorspace = -1;
  ASSERT_EQ(tjDecompressHeader3(decoder, jpeg->data(), jpeg->size(), &w, &h, &subsamp, &colorspace), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(subsamp, TJSAMP_444);
  std::vector<unsigned char> rgb(64 * 48 * 3);
  // A pitch of 0 means rows without padding, which matches the 64 x 48 x 3 buffer.
  ASSERT_EQ(tjDecompress2(decoder, jpeg->data(), jpeg->size(), rgb.data(), 64, 0, 48, TJPF_RGB, 0), 0);
  tjDestroy(decoder);
  // JPEG is lossy and converts colours with rounding, so a few levels of drift are allowed.
  EXPECT_NEAR(rgb[0], 255, 3);
  EXPECT_NEAR(rgb[1], 0, 3);
  EXPECT_NEAR(rgb[2], 0, 3);
}

}  // namespace
}  // namespace corvane
