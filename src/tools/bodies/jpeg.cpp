/*
 * Compresses an RGB picture in memory to JPEG through TurboJPEG, using one compressor handle per
 * call, and hands back the bytes in a vector the caller owns.
 */
#include "tools/bodies/jpeg.hpp"

#include <turbojpeg.h>

#include <memory>

namespace corvane {

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbImage& image, int quality) {
  std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
  if (!encoder) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  // A null pointer with size 0 leaves the allocation to the library, so both the error path and
  // the copy below end in tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // No TJFLAG_OPTIMIZE or TJFLAG_PROGRESSIVE: baseline with the standard Huffman tables.
  int rc = tjCompress2(encoder.get(), image.pixels.data(), image.width, 0, image.height, TJPF_RGB, &out, &size,
                       TJSAMP_444, quality, 0);
  if (rc != 0) {
    std::string error = tjGetErrorStr2(encoder.get());
    tjFree(out);
    return std::unexpected(error);
  }
  std::vector<std::uint8_t> bytes(out, out + size);
  tjFree(out);
  return bytes;
}

}  // namespace corvane
