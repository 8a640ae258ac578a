/* bare_webview [--accel never|on-demand|always] [--transparent] [--size WxH] [HTML]: the baseline
 * the start-up benchmark holds the app against. One GTK 3 window holding one WebKitGTK view that
 * loads HTML (a one-line page unless given), with nothing of the app around it. It writes
 * "bare: loaded" to standard error when the load has finished, and then sits idle until it is
 * ended. The acceleration policy is WebKitGTK's default unless --accel names one. With
 * CORVANE_STARTUP_TRACE set it marks its steps as the app does ("startup: <CLOCK_MONOTONIC ms>
 * <what>"), so the two start-ups can be laid side by side. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char* one_line_page = "<!doctype html><title>bare</title><p>bare web view</p>";

static gboolean tracing;

static void mark(const char* what) {
  if (!tracing) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(stderr, "startup: %.1f ms %s\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6, what);
  fflush(stderr);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  static const char* events[] = {"load started", "load redirected", "load committed", "load finished"};
  mark(events[event]);
  if (event == WEBKIT_LOAD_FINISHED) {
    fputs("bare: loaded\n", stderr);
    fflush(stderr);
  }
}

static int usage(void) {
  fputs("usage: bare_webview [--accel never|on-demand|always] [--transparent] [--size WxH] [HTML]\n", stderr);
  return 2;
}

int main(int argc, char** argv) {
  const char* trace = getenv("CORVANE_STARTUP_TRACE");
  tracing = trace && *trace && strcmp(trace, "0") != 0;
  mark("main");
  const char* html = one_line_page;
  const char* accel = NULL;
  gboolean transparent = FALSE;
  int width = 800, height = 600;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--accel") == 0 && i + 1 < argc) {
      accel = argv[++i];
    } else if (strcmp(argv[i], "--transparent") == 0) {
      transparent = TRUE;
    } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return usage();
    } else if (argv[i][0] == '-') {
      return usage();
    } else {
      html = argv[i];
    }
  }

  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(NULL, NULL)) {
    fputs("bare_webview: cannot open the display\n", stderr);
    return 1;
  }
  mark("GTK started");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (transparent) {
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (rgba) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitSettings* settings = webkit_settings_new();
  if (accel) {
    WebKitHardwareAccelerationPolicy policy;
    if (strcmp(accel, "never") == 0) policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    else if (strcmp(accel, "always") == 0) policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    else if (strcmp(accel, "on-demand") == 0) policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    else return usage();
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
  }
  mark("window made");
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  mark("web view made");
  g_object_unref(settings);
  if (transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, NULL);
  mark("load asked for");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
