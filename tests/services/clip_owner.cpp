// A second X client that owns the CLIPBOARD with a text, and with the password managers'
// "secret" hint when asked: clip_owner TEXT [--secret | --times N] (N: the text N times over, for a
// copy too large for a command line). Prints "owned" once it owns it and keeps serving it until
// its standard input closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string text;
bool secret = false;

void serve(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  if (info == 1) {
    gtk_selection_data_set(data, gdk_atom_intern_static_string("x-kde-passwordManagerHint"), 8,
                           reinterpret_cast<const guchar*>("secret"), 6);
  } else {
    gtk_selection_data_set_text(data, text.c_str(), static_cast<gint>(text.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !gtk_init_check(&argc, &argv)) return 2;
  text = argv[1];
  secret = argc > 2 && std::strcmp(argv[2], "--secret") == 0;
  if (argc > 3 && std::strcmp(argv[2], "--times") == 0) {
    const std::string once = text;
    for (long n = std::strtol(argv[3], nullptr, 10); n > 1; --n) text += once;
  }
  GtkTargetEntry targets[] = {{const_cast<char*>("UTF8_STRING"), 0, 0},
                              {const_cast<char*>("text/plain;charset=utf-8"), 0, 0},
                              {const_cast<char*>("x-kde-passwordManagerHint"), 0, 1}};
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, secret ? 3 : 2, serve, nullptr, nullptr)) return 3;
  std::puts("owned");
  std::fflush(stdout);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), [](GIOChannel*, GIOCondition, gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  return 0;
}
