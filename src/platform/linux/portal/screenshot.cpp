/*
 * Gets a picture of the screen by asking the desktop's portal over the session bus, reading the
 * file its answer names, decoding that to packed 8-bit RGB and cutting out one monitor.
 * grab_desktop runs these steps in order, and a step that fails ends the call with an error
 * instead of a partial picture. The handed-over file is removed only after a check of its
 * identity, owner and folder. No state is kept between calls.
 */
#include "platform/linux/portal/screenshot.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "base/plain_file.hpp"
#include "platform/linux/portal/request.hpp"

namespace corvane::platform::portal {

namespace {

using namespace std::chrono_literals;
// The portal's backend copies the screen and writes a PNG; the island is away meanwhile. GNOME's
// backend first asks the user whether apps may take screenshots, and answers once they have.
constexpr auto grab_deadline = 60s;
// A 16k x 16k screen in 32-bit pixels, uncompressed, is 1 GiB; a picture file past this is not
// a screenshot.
constexpr std::size_t largest_picture = std::size_t(512) << 20;

struct unref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

std::optional<ScreenPixels> decode(const std::string& bytes) {
  std::unique_ptr<GdkPixbufLoader, unref> loader(gdk_pixbuf_loader_new());
  // Both calls run before either result is looked at, so the loader is closed even after a failed
  // write. Closing also finishes the decoding, and its result shows a file that was cut short.
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  // The pixbuf belongs to the loader and is only borrowed, so its pixels must be copied out before
  // this function returns.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (width <= 0 || height <= 0 || channels < 3) return std::nullopt;
  // Widening the width first makes the whole product a size_t: 30000 x 30000 x 3 is 2.7 billion,
  // too much for an int.
  ScreenPixels px{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride because they may end in padding: three RGB pixels take 9 bytes,
    // but their row may take 12.
    const guint8* row = src + std::size_t(y) * stride;
    std::uint8_t* out = px.rgb.data() + std::size_t(y) * width * 3;
    // A screen has no see-through parts: the alpha channel, where there is one, is dropped.
    for (int x = 0; x < width; ++x, row += channels, out += 3) std::copy_n(row, 3, out);
  }
  return px;
}

}  // namespace

ScreenPixels crop_to_monitor(ScreenPixels whole, const std::optional<x11::monitor_area>& monitor) {
  // Besides rejecting odd areas, this keeps the divisors below above zero and the scaled edges
  // inside the picture.
  if (!monitor || monitor->screen_width <= 0 || monitor->screen_height <= 0 || monitor->width <= 0 ||
      monitor->height <= 0 || monitor->x < 0 || monitor->y < 0 ||
      monitor->x + monitor->width > monitor->screen_width || monitor->y + monitor->height > monitor->screen_height)
    return whole;
  // The picture may be in the compositor's pixels while X counts logical ones (a scaled desktop).
  const auto scale = [](int v, int picture, int screen) {
    // Adding half the divisor rounds to the nearest pixel: 853 of 1280 in a picture 1920 wide is
    // 1279.5, which gives 1280.
    return static_cast<int>((static_cast<long long>(v) * picture + screen / 2) / screen);
  };
  const int x0 = scale(monitor->x, whole.width, monitor->screen_width);
  const int y0 = scale(monitor->y, whole.height, monitor->screen_height);
  // The far edge is scaled, not the width, so neighbouring monitors meet without gap or overlap:
  // one ending at 853 and one starting there both get 1280.
  const int x1 = scale(monitor->x + monitor->width, whole.width, monitor->screen_width);
  const int y1 = scale(monitor->y + monitor->height, whole.height, monitor->screen_height);
  if (x1 <= x0 || y1 <= y0 || (x0 == 0 && y0 == 0 && x1 == whole.width && y1 == whole.height)) return whole;
  ScreenPixels part{x1 - x0, y1 - y0, std::vector<std::uint8_t>(std::size_t(x1 - x0) * (y1 - y0) * 3)};
  for (int y = y0; y < y1; ++y)
    std::copy_n(whole.rgb.data() + (std::size_t(y) * whole.width + x0) * 3, std::size_t(part.width) * 3,
                part.rgb.data() + std::size_t(y - y0) * part.width * 3);
  return part;
}

std::vector<std::filesystem::path> picture_folders() {
  std::vector<std::filesystem::path> folders;
  if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) {
    folders.emplace_back(pictures);
    folders.emplace_back(std::filesystem::path(pictures) / "Screenshots");
  }
  folders.emplace_back(g_get_home_dir());
  folders.emplace_back(g_get_tmp_dir());
  folders.emplace_back("/tmp");
  std::vector<std::filesystem::path> real;
  for (const auto& f : folders) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(f, error);
    // A folder that does not exist drops out here. Duplicates may stay, since the list only serves
    // to look a folder up.
    if (!error) real.push_back(std::move(canonical));
  }
  return real;
}

bool may_delete_handed_file(const std::string& path, const std::vector<std::filesystem::path>& folders) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
    return false;
  std::error_code error;
  // Only the parent is resolved, and it must equal a listed folder: with /tmp listed, a file in
  // /tmp/a does not qualify.
  const auto folder = std::filesystem::canonical(std::filesystem::path(path).parent_path(), error);
  if (error) return false;
  return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

std::expected<ScreenPixels, GrabError> grab_desktop(const std::optional<x11::monitor_area>& monitor) {
  bus_ptr bus = open_session_bus();
  if (!bus) return std::unexpected(GrabError::no_display);
  auto answer = request(bus.get(), "org.freedesktop.portal.Screenshot", "Screenshot", [](const char* token) {
    return g_variant_new("(s@a{sv})", "", request_options(token, {{"interactive", g_variant_new_boolean(FALSE)}}));
  }, grab_deadline);
  if (!answer || answer->code != response_code::success) return std::unexpected(GrabError::grab_failed);
  const auto uri = string_result(answer->results.get(), "uri");
  if (!uri) return std::unexpected(GrabError::grab_failed);
  // Undoes the URI's escapes, so %20 becomes a space, and gives null for a URI that names no local
  // file.
  char* file = g_filename_from_uri(uri->c_str(), nullptr, nullptr);
  if (!file) return std::unexpected(GrabError::grab_failed);
  const std::string path(file);
  g_free(file);

  struct stat seen {};
  auto bytes = read_plain_file(path, {.limit = largest_picture, .follow_link = false, .seen = &seen});
  // Once handed over the file is ours, and nobody else will clear it away; it must still be
  // the very file just read.
  struct stat now {};
  // Device and inode together identify a file, so one put under the same path since the read is
  // left alone.
  if (bytes && ::lstat(path.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
      may_delete_handed_file(path, picture_folders()))
    ::unlink(path.c_str());
  if (!bytes) return std::unexpected(GrabError::grab_failed);
  auto pixels = decode(*bytes);
  if (!pixels) return std::unexpected(GrabError::grab_failed);
  return crop_to_monitor(std::move(*pixels), monitor);
}

}  // namespace corvane::platform::portal
