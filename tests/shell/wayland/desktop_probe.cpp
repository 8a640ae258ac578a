// The desktop calls of the tools, one per run, for the sway test to check from outside:
//   desktop_probe grab FILE   grabs the screen as the capture tool does, into a binary PPM
//   desktop_probe grab-portal FILE
//                             grabs the screen through the desktop's Screenshot portal
//   desktop_probe paste       types the paste shortcut as the paste tool does
//   desktop_probe paste-over-own
//                             opens an X11 window of its own, waits until it has the focus,
//                             and types the paste shortcut as the paste tool does, printing the
//                             outcome (keys sent into our own window would reach no other)
//   desktop_probe paste-portal COUNT DEADLINE_MS
//                             types it COUNT times through the RemoteDesktop portal, in one
//                             process, printing each outcome (sent, unavailable, keys_failed)
//   desktop_probe copy TEXT   copies TEXT as the copy tool does, says what the clipboard watch
//                             heard of it ("heard own=1"), "ready", and serves it until
//                             standard input closes
//   desktop_probe clip        prints the first copy the clipboard watch hears of ("ready" once
//                             it listens), as the clipboard card would get it
#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string_view>
#include <thread>

#include "platform/clipboard.hpp"
#include "platform/clipboard_watch.hpp"
#include "platform/linux/portal/remote_desktop.hpp"
#include "platform/linux/portal/screenshot.hpp"
#include "platform/paste_keys.hpp"
#include "platform/screen.hpp"

namespace {

int grab(const char* path, std::expected<corvane::platform::ScreenPixels, corvane::platform::GrabError> grabbed) {
  if (!grabbed) {
    std::fprintf(stderr, "grab failed: %d\n", static_cast<int>(grabbed.error()));
    return 1;
  }
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", grabbed->width, grabbed->height);
  std::fwrite(grabbed->rgb.data(), 1, grabbed->rgb.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}

void print_outcome(corvane::platform::PasteKeys sent) {
  static constexpr const char* names[] = {"sent", "no_window", "keys_failed", "unavailable", "focus_elsewhere", "not_taken"};
  std::printf("%s\n", names[static_cast<int>(sent)]);
  std::fflush(stdout);
}

int paste_portal(int count, int deadline_ms) {
  for (int i = 0; i < count; ++i)
    print_outcome(corvane::platform::portal::type_paste_shortcut(std::chrono::milliseconds(deadline_ms)));
  return 0;
}

int paste_over_own_window() {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  gtk_widget_show(window);
  gtk_window_present(GTK_WINDOW(window));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gtk_window_is_active(GTK_WINDOW(window)) && std::chrono::steady_clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!gtk_window_is_active(GTK_WINDOW(window))) {
    std::fprintf(stderr, "the probe's window never got the focus\n");
    return 1;
  }
  print_outcome(corvane::platform::paste_keys(0, std::chrono::milliseconds(0)));
  return 0;
}

int paste() {
  auto sent = corvane::platform::paste_keys(0, std::chrono::milliseconds(0));
  if (sent == corvane::platform::PasteKeys::sent) return 0;
  std::fprintf(stderr, "paste keys not sent: %d\n", static_cast<int>(sent));
  return 1;
}

int clip() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = 1;
  auto watch = corvane::platform::start_clipboard_watch([&](const corvane::platform::clipboard_offer& offer) {
    std::printf("clip own=%d private=%d text=%s\n", offer.own, offer.marked_private, offer.text.c_str());
    status = 0;
    g_main_loop_quit(loop);
  }, 16000);
  g_timeout_add_seconds(20, +[](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  std::printf("ready\n");
  std::fflush(stdout);
  g_main_loop_run(loop);
  watch.reset();
  g_main_loop_unref(loop);
  std::fflush(stdout);
  return status;
}

int copy(const char* text) {
  // The copy is served by the clipboard watch's connection, as in the app.
  int heard = -1;
  auto watch = corvane::platform::start_clipboard_watch(
      [&heard](const corvane::platform::clipboard_offer& offer) { heard = offer.own; }, 16000);
  auto copied = corvane::platform::copy_to_clipboard(text, std::chrono::seconds(5));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (copied && heard < 0 && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  std::printf("heard own=%d\n", heard);
  std::printf(copied ? "ready\n" : "copy failed\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return copied ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "grab" && argc == 3) return grab(argv[2], corvane::platform::grab_monitor_under_pointer(0));
  if (what == "grab-portal" && argc == 3)
    return grab(argv[2], corvane::platform::portal::grab_desktop(corvane::platform::x11::monitor_under_pointer()));
  if (what == "paste-portal" && argc == 4) return paste_portal(std::atoi(argv[2]), std::atoi(argv[3]));
  if (what == "paste" && argc == 2) return paste();
  if (what == "paste-over-own" && argc == 2) return paste_over_own_window();
  if (what == "clip" && argc == 2) return clip();
  if (what == "copy" && argc == 3) return copy(argv[2]);
  return 2;
}
