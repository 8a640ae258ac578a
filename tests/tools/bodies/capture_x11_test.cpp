// Runs on a fresh Xvfb (tests/support/with-xvfb): plain Xlib windows of known colours, one of
// them standing in for the island.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tools/bodies/capture.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace corvane {
namespace {

struct rgb {
  int r, g, b;
};
// The palette is spaced so that no two colours can pass for each other in near(): the closest
// pair, yellow and orange, still differ by 127 in green, against a tolerance below 24. Keep that
// distance when adding a colour.
constexpr rgb blue{0, 0, 255}, green{0, 200, 0}, magenta{255, 0, 255}, yellow{255, 255, 0}, orange{255, 128, 0};

// Each letter adds six bits to buffer, and a byte is taken off the top as soon as eight are
// waiting. For "/9j/" the values 63 and 61 give 12 bits, of which the upper eight are 0xFF; the
// four left over and the six of 'j' (35) then give 0xD8.
std::vector<unsigned char> base64_decode(const std::string& text) {
  std::array<int, 256> value{};
  value.fill(-1);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  std::vector<unsigned char> out;
  int bits = 0, buffer = 0;
  for (char c : text) {
    // Padding ends the data; the two or four bits still waiting at that point are filler and are
    // dropped.
    if (c == '=') break;
    int v = value[static_cast<unsigned char>(c)];
    // Characters outside the alphabet are skipped, so this decoder would accept line breaks; the
    // test of the format therefore looks for them in the raw text.
    if (v < 0) continue;
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

struct picture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // Pixels are rows of three bytes each without padding, top row first. There is no range check: x
  // must be below width and y below height.
  rgb at(int x, int y) const {
    const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

picture decode(const std::string& base64) {
  auto jpeg = base64_decode(base64);
  picture out;
  tjhandle decoder = tjInitDecompress();
  int subsamp = 0, colorspace = 0;
  // The header is read first because the pixel buffer can only be sized once width and height are
  // known.
  tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &out.width, &out.height, &subsamp, &colorspace);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // The pitch of 0 means tightly packed rows, which is the layout picture::at counts on.
  tjDecompress2(decoder, jpeg.data(), jpeg.size(), out.pixels.data(), out.width, 0, out.height, TJPF_RGB, 0);
  tjDestroy(decoder);
  return out;
}

// JPEG is lossy, so colours are compared per channel with a margin instead of for equality.
bool near(rgb a, rgb b) { return std::abs(a.r - b.r) < 24 && std::abs(a.g - b.g) < 24 && std::abs(a.b - b.b) < 24; }

::testing::AssertionResult colour_at(const picture& p, int screen_x, int screen_y, rgb expected) {
  // The 1920x1080 screen is sent at 1568x882.
  int x = screen_x * p.width / 1920, y = screen_y * p.height / 1080;
  // The division rounds down: screen point 600,150 is read at 490,122 in a 1568x882 picture.
  // Points used with this check should lie well inside a window, since scaling and compression
  // blur the edges.
  rgb got = p.at(x, y);
  if (near(got, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at " << screen_x << "," << screen_y << ": " << got.r << "," << got.g << ","
                                       << got.b << " instead of " << expected.r << "," << expected.g << "," << expected.b;
}

// Every second pixel each way: a window of any size that matters here spans far more.
bool anywhere(const picture& p, rgb colour) {
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2)
      if (near(p.at(x, y), colour)) return true;
  return false;
}

// Creation order sets the stacking, as a new window goes on top of its siblings. The island spans
// x 300-1100 and y 0-300, so it hides part of the green window (x 300-700, y 100-300) and of the
// background, while the yellow window covers its corner from x 1000, y 200.
class ScreenCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    // A failed assertion leaves only SetUp, and TearDown still runs, hence the null check there.
    ASSERT_NE(display_, nullptr) << "needs a display (run through with-xvfb)";
    background_ = window(0, 0, 1920, 1080, blue);
    under_ = window(100, 100, 600, 400, green);
    island_ = window(300, 0, 800, 300, magenta);
    above_ = window(1000, 200, 200, 200, yellow);
    // Xlib queues requests on this connection, and the capture is not handed it. Without the round
    // trip the picture could be taken before the windows are mapped.
    XSync(display_, False);
  }
  void TearDown() override {
    // Closing the connection also destroys the windows created through it, so none is destroyed by
    // hand.
    if (display_) XCloseDisplay(display_);
  }

  Window window(int x, int y, int w, int h, rgb colour) {
    // Packs the colour as 0xRRGGBB, so orange becomes 0xFF8000; this relies on a visual with that
    // channel layout. The server paints this background itself, so these windows need no event
    // loop.
    unsigned long pixel = (static_cast<unsigned long>(colour.r) << 16) | (colour.g << 8) | colour.b;
    Window win = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, 0, pixel);
    XMapWindow(display_, win);
    return win;
  }

  Display* display_ = nullptr;
  Window background_ = 0, under_ = 0, island_ = 0, above_ = 0;
};

TEST_F(ScreenCapture, WithoutLeavingOutTheIslandShowsIt) {
  auto base64 = capture_screen_jpeg(0);
  ASSERT_TRUE(base64) << base64.error();
  auto p = decode(*base64);
  ASSERT_EQ(p.width, 1568);
  ASSERT_EQ(p.height, 882);
  EXPECT_TRUE(colour_at(p, 600, 150, magenta));
  EXPECT_TRUE(colour_at(p, 150, 450, green));
  EXPECT_TRUE(colour_at(p, 1500, 900, blue));
}

// The sample points tell the layers apart: 400,200 lies in both the island and the green window,
// 900,100 in the island with only the background below, and 1050,250 where yellow overlaps the
// island.
TEST_F(ScreenCapture, TheIslandIsLeftOutAndWhatLiesBeneathShows) {
  auto base64 = capture_screen_jpeg(island_);
  ASSERT_TRUE(base64) << base64.error();
  auto p = decode(*base64);
  ASSERT_EQ(p.width, 1568);
  ASSERT_EQ(p.height, 882);
  EXPECT_TRUE(colour_at(p, 400, 200, green)) << "the window under the island";
  EXPECT_TRUE(colour_at(p, 900, 100, blue)) << "the background under the island";
  EXPECT_TRUE(colour_at(p, 1050, 250, yellow)) << "a window above the island stays";
  EXPECT_TRUE(colour_at(p, 150, 450, green));
  EXPECT_TRUE(colour_at(p, 1500, 900, blue));
  EXPECT_FALSE(anywhere(p, magenta));

  // The grab leaves the screen as it was: the island is still drawn there.
  auto again = decode(*capture_screen_jpeg(0));
  EXPECT_TRUE(colour_at(again, 600, 150, magenta));
  EXPECT_TRUE(colour_at(again, 400, 350, green));
}

TEST_F(ScreenCapture, AnUnmappedOrUnknownWindowChangesNothing) {
  XUnmapWindow(display_, island_);
  XSync(display_, False);
  auto p = decode(*capture_screen_jpeg(island_));
  EXPECT_TRUE(colour_at(p, 400, 200, green));
  EXPECT_FALSE(anywhere(p, magenta));
  // An id this test never created must still give a full picture, not an error.
  auto unknown = capture_screen_jpeg(0x7fffff0);
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_EQ(decode(*unknown).width, 1568);
}

TEST_F(ScreenCapture, ResultIsAJfifJpegInBase64) {
  auto base64 = capture_screen_jpeg(0);
  ASSERT_TRUE(base64);
  EXPECT_EQ(base64->find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(base64->size() % 4, 0u);
  auto bytes = base64_decode(*base64);
  ASSERT_GT(bytes.size(), 10u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  // In a JFIF file the two-byte start marker, the two-byte APP0 marker and a two-byte length come
  // first, which puts the identifier at offset 6.
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF");
}

TEST_F(ScreenCapture, WhereNoWindowLiesBeneathTheDesktopPictureShows) {
  // With the blue window gone, nothing but the root lies under the island at 900,100.
  XUnmapWindow(display_, background_);
  // A desktop picture published the way wallpaper setters do it.
  Window root = DefaultRootWindow(display_);
  Pixmap wallpaper = XCreatePixmap(display_, root, 1920, 1080, static_cast<unsigned>(DefaultDepth(display_, 0)));
  GC gc = XCreateGC(display_, wallpaper, 0, nullptr);
  XSetForeground(display_, gc, 0x808080);
  XFillRectangle(display_, wallpaper, gc, 0, 0, 1920, 1080);
  XFreeGC(display_, gc);
  Atom property = XInternAtom(display_, "_XROOTPMAP_ID", False);
  // Format 32 makes Xlib read the data as an array of long, which a Pixmap id matches in size. The
  // pixmap is never set as the root's background, so the grey can only be found through this
  // property.
  XChangeProperty(display_, root, property, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&wallpaper), 1);
  XSync(display_, False);
  auto p = decode(*capture_screen_jpeg(island_));
  // Root properties outlive the client that set them, so it is removed here, and before the pixmap
  // is freed so that it never names a dead one.
  XDeleteProperty(display_, root, property);
  XFreePixmap(display_, wallpaper);
  XSync(display_, False);
  EXPECT_TRUE(colour_at(p, 900, 100, rgb{128, 128, 128}));
  EXPECT_TRUE(colour_at(p, 400, 200, green));
  EXPECT_FALSE(anywhere(p, magenta));
}

// A window as applications make them: no background of its own, its content drawn by its
// client on every Expose, from a thread with its own connection like a real program.
class self_drawn_window {
 public:
  self_drawn_window(int x, int y, int w, int h, rgb colour) {
    display_ = XOpenDisplay(nullptr);
    XSetWindowAttributes attrs{};
    attrs.background_pixmap = 0;  // None: the server paints nothing, the client must
    attrs.event_mask = ExposureMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, nullptr,
                            CWBackPixmap | CWEventMask, &attrs);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc_, (static_cast<unsigned long>(colour.r) << 16) | (colour.g << 8) | colour.b);
    XMapWindow(display_, window_);
    XSync(display_, False);
    width_ = w, height_ = h;
    // Started last, because the thread reads the size, the window and the GC. From here until the
    // join in the destructor, only the thread uses this connection.
    painter_ = std::thread([this] { paint_on_expose(); });
  }
  ~self_drawn_window() {
    stop_ = true;
    // The thread must have ended before the GC and the connection it draws with are released.
    painter_.join();
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }
  Window id() const { return window_; }

 private:
  void paint_on_expose() {
    while (!stop_) {
      // XPending does not block, so the loop keeps coming back to stop_; a bare XNextEvent would
      // wait for an event that may never come and hang the join.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == Expose) {
          XFillRectangle(display_, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
          XFlush(display_);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_{};
  int width_ = 0, height_ = 0;
  std::atomic<bool> stop_{false};
  std::thread painter_;
};

TEST_F(ScreenCapture, AWindowThatDrawsItselfRepaintsWhatTheIslandHid) {
  XUnmapWindow(display_, island_);
  XSync(display_, False);
  // It spans x 700-1000 and y 50-250, entirely within the island's area, so once the island is
  // back no orange is left in view.
  self_drawn_window app(700, 50, 300, 200, orange);
  // XSync on the fixture's connection cannot wait for the painter thread, which has its own, so
  // the first painting is given time instead.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XMapRaised(display_, island_);
  // Raised after the island to restore the usual order, with yellow on top.
  XMapRaised(display_, above_);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto p = decode(*capture_screen_jpeg(island_));
  EXPECT_TRUE(colour_at(p, 850, 150, orange));
  EXPECT_FALSE(anywhere(p, magenta));
}

// Two monitors side by side on the one Xvfb screen, as RandR describes them: "left" takes over
// the screen's output, "right" has none. Removed again afterwards.
class TwoMonitors : public ScreenCapture {
 protected:
  void SetUp() override {
    ScreenCapture::SetUp();
    // A fatal failure in the base SetUp returns only from that function; without this check the
    // code below would go on with a null display.
    if (HasFatalFailure()) return;
    Window root = DefaultRootWindow(display_);
    XRRScreenResources* resources = XRRGetScreenResources(display_, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GT(resources->noutput, 0);
    add_monitor("left", 0, 0, 960, 1080, resources->outputs[0]);
    add_monitor("right", right_x_, 0, 1920 - right_x_, 1080, 0);
    XRRFreeScreenResources(resources);
    XSync(display_, False);
  }
  void TearDown() override {
    if (display_) {
      // Monitors belong to the server and would outlast the connection, so they go before the base
      // class closes it.
      for (Atom name : names_) XRRDeleteMonitor(display_, DefaultRootWindow(display_), name);
      XSync(display_, False);
    }
    ScreenCapture::TearDown();
  }

  void add_monitor(const char* name, int x, int y, int w, int h, RROutput output) {
    // The output count fixes how much room outputs has, so the entry is written only when one was
    // allocated.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, output ? 1 : 0);
    monitor->name = XInternAtom(display_, name, False);
    monitor->x = x, monitor->y = y, monitor->width = w, monitor->height = h;
    monitor->mwidth = w / 4, monitor->mheight = h / 4;
    if (output) monitor->outputs[0] = output;
    XRRSetMonitor(display_, DefaultRootWindow(display_), monitor);
    XRRFreeMonitors(monitor);
    names_.push_back(XInternAtom(display_, name, False));
  }

  void point_at(int x, int y) {
    // With no source window and the root as destination, x and y are absolute screen coordinates.
    XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

  // Left edge of "right", whose width is the rest of the screen: 960 by default. A derived fixture
  // must change it before calling SetUp here.
  int right_x_ = 960;
  std::vector<Atom> names_;
};

TEST_F(TwoMonitors, ThePictureIsOfTheMonitorUnderThePointer) {
  point_at(1500, 500);
  auto right = decode(*capture_screen_jpeg(island_));
  ASSERT_EQ(right.width, 960);
  ASSERT_EQ(right.height, 1080);
  // The picture starts at the monitor's corner and is not scaled, so 100,300 here is screen point
  // 1060,300.
  EXPECT_TRUE(near(right.at(100, 300), yellow)) << "the window at x 1000-1200 lies at 40-240 here";
  EXPECT_TRUE(near(right.at(600, 600), blue));

  point_at(100, 100);
  auto left = decode(*capture_screen_jpeg(island_));
  ASSERT_EQ(left.width, 960);
  EXPECT_TRUE(near(left.at(150, 450), green));
  EXPECT_TRUE(near(left.at(400, 200), green)) << "under the island";
  EXPECT_FALSE(anywhere(left, magenta));
}

class MonitorsWithAGap : public TwoMonitors {
 protected:
  void SetUp() override {
    // Leaves x 960-1199 on no monitor and makes "right" 720 wide, so the width of the picture
    // alone tells which monitor was taken.
    right_x_ = 1200;
    TwoMonitors::SetUp();
  }
};

TEST_F(MonitorsWithAGap, APointerOnNoMonitorTakesTheNearestOne) {
  point_at(1000, 500);  // 41 pixels right of "left", 200 left of "right"
  EXPECT_EQ(decode(*capture_screen_jpeg(0)).width, 960);
  point_at(1150, 500);  // 191 pixels right of "left", 50 left of "right"
  EXPECT_EQ(decode(*capture_screen_jpeg(0)).width, 720);
}

}  // namespace
}  // namespace corvane
