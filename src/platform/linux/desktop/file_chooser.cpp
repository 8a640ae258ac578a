#include "platform/file_chooser.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace corvane::platform {

namespace {

struct pending_choice {
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<pending_choice> pending(static_cast<pending_choice*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Local only: the question reads the file from this path later.
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = name;
      g_free(name);
    }
  }
  g_object_unref(dialog);
  pending->done(std::move(chosen));
}

}  // namespace

// The dialog stands on its own, centred: the island hugs the top edge and is too small to
// carry a dialog.
void choose_file(std::string_view title, std::function<void(std::optional<std::string>)> done) {
  const std::string text(title);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  auto* pending = new pending_choice{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace corvane::platform
