#include "platform/linux/paths.hpp"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "platform/linux/wayland/clipboard_watch.hpp"

namespace corvane::platform {
namespace {

using result = std::expected<void, ClipboardError>;

struct request {
  std::string text;
  std::promise<result> done;
};

void serve_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer owned) {
  const auto* text = static_cast<const std::string*>(owned);
  gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
  wayland::note_own_copy_read();
}

void forget_text(GtkClipboard*, gpointer owned) { delete static_cast<std::string*>(owned); }

// UI thread. gtk_clipboard_set_text would hide a refused ownership; setting the data ourselves
// reports it.
result put_text(std::string text) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::unexpected(ClipboardError::no_display);
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto owned = std::make_unique<std::string>(std::move(text));
  const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), serve_text,
                                                 forget_text, owned.get());
  gtk_target_table_free(targets, count);
  if (!taken) return std::unexpected(ClipboardError::not_accepted);
  wayland::note_own_copy(*owned);
  owned.release();  // the clipboard frees it through forget_text
  // Lets a clipboard manager keep the text after the app ends, as a copy is expected to.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

}  // namespace

std::expected<void, ClipboardError> gtk::copy_to_clipboard(std::string text, std::chrono::milliseconds wait) {
  // Shared with the UI thread's callback, which may run after a caller that stopped waiting.
  auto shared = std::make_shared<request>();
  shared->text = std::move(text);
  auto answer = shared->done.get_future();
  auto* held = new std::shared_ptr<request>(shared);
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& req = *static_cast<std::shared_ptr<request>*>(data);
        req->done.set_value(put_text(std::move(req->text)));
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<request>*>(data); });
  if (answer.wait_for(wait) != std::future_status::ready) return std::unexpected(ClipboardError::no_display);
  return answer.get();
}

}  // namespace corvane::platform
