#include "platform/linux/wayland/clipboard_watch.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "data-control-client.h"
#include "platform/linux/wayland/registry.hpp"

namespace corvane::platform::wayland {

namespace {

constexpr int read_timeout_ms = 1000;
constexpr const char* text_types[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};
constexpr const char* password_hint = "x-kde-passwordManagerHint";
// Offered with this process's own copies, so the watch knows them without asking itself for
// the text (its own thread serves it).
constexpr const char* own_marker = "application/x-corvane-own-copy";

std::mutex own_lock;
std::string own_text;
bool own_known = false;

// Reads of our copies, counted once the text is written, so a paste can wait for its target.
std::mutex reads_lock;
std::condition_variable reads_changed;
std::uint64_t reads = 0;
std::uint64_t reads_at_copy = 0;
constexpr std::chrono::milliseconds read_burst_gap{250};

class data_control_watch;
// The running watch, which also serves this process's copies; set while it lives.
std::mutex live_lock;
data_control_watch* live = nullptr;

// Reads what the copying client writes into the pipe, up to the cap, giving up on a client that
// stops writing.
std::string read_all(int fd, std::size_t text_cap) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, read_timeout_ms) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() >= text_cap) {
      out.resize(text_cap);
      break;
    }
  }
  return out;
}

class data_control_watch final : public watch_handle {
 public:
  data_control_watch(wl_display* display, std::function<void(const clipboard_offer&)> on_change,
                     std::size_t text_cap)
      : display_(display), on_change_(std::move(on_change)), text_cap_(text_cap) {}

  ~data_control_watch() override {
    {
      std::lock_guard hold(live_lock);
      if (live == this) live = nullptr;
    }
    if (stop_[1] >= 0) {
      (void)!write(stop_[1], "x", 1);
      if (thread_.joinable()) thread_.join();
      close(stop_[0]);
      close(stop_[1]);
    }
    for (auto& [offer, types] : offers_) zwlr_data_control_offer_v1_destroy(offer);
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  bool start() {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registry_listener, this);
    if (wl_display_roundtrip(display_) < 0 || !manager_ || !seat_) return false;
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &device_listener, this);
    // The device first tells what is on the clipboard now, which is no new copy: taken here, a
    // copy made just after the watch has started is not mistaken for it. KWin tells nothing of an
    // empty clipboard, so whatever the roundtrip brought, the next selection is a new copy.
    if (wl_display_roundtrip(display_) < 0) return false;
    first_seen_ = true;
    if (pipe2(stop_, O_CLOEXEC) != 0) return false;
    thread_ = std::thread([this] { run(); });
    std::lock_guard hold(live_lock);
    live = this;
    return true;
  }

  // The source's events are dispatched on the watch's thread, which writes the text to each
  // app that asks; a replaced source is cancelled and destroyed there too.
  void offer_text(const std::string& text) {
    auto* copy = new served{this, text, nullptr};
    copy->source = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(copy->source, &source_listener, copy);
    for (const char* type : text_types) zwlr_data_control_source_v1_offer(copy->source, type);
    zwlr_data_control_source_v1_offer(copy->source, own_marker);
    zwlr_data_control_device_v1_set_selection(device_, copy->source);
    wl_display_flush(display_);
  }

 private:
  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<data_control_watch*>(data);
    bind_first(registry, name, interface, wl_seat_interface, self->seat_) ||
        bind_first(registry, name, interface, zwlr_data_control_manager_v1_interface, self->manager_);
  }
  static constexpr wl_registry_listener registry_listener{on_global, ignore_global_remove};

  struct served {
    data_control_watch* watch;
    std::string text;
    zwlr_data_control_source_v1* source;
  };
  static void on_send(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
    const auto* copy = static_cast<served*>(data);
    // A reader that stops reading must not stall the watch: the write gives up on a full pipe.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::size_t done = 0;
    while (done < copy->text.size()) {
      const ssize_t n = write(fd, copy->text.data() + done, copy->text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      pollfd p{fd, POLLOUT, 0};
      if (n < 0 && errno == EAGAIN && poll(&p, 1, read_timeout_ms) > 0) continue;
      break;
    }
    close(fd);
    {
      std::lock_guard hold(reads_lock);
      ++reads;
    }
    reads_changed.notify_all();
  }
  static void on_cancelled(void* data, zwlr_data_control_source_v1* source) {
    zwlr_data_control_source_v1_destroy(source);
    delete static_cast<served*>(data);
  }
  static constexpr zwlr_data_control_source_v1_listener source_listener{on_send, on_cancelled};

  static void on_mime(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
    static_cast<data_control_watch*>(data)->offers_[offer].insert(type);
  }
  static constexpr zwlr_data_control_offer_v1_listener offer_listener{on_mime};

  static void on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<data_control_watch*>(data);
    self->offers_[offer];
    zwlr_data_control_offer_v1_add_listener(offer, &offer_listener, self);
  }
  static void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<data_control_watch*>(data);
    // Offers announced but never made the selection (the primary one) are dropped alike.
    for (auto it = self->offers_.begin(); it != self->offers_.end();) {
      if (it->first == offer) {
        ++it;
        continue;
      }
      zwlr_data_control_offer_v1_destroy(it->first);
      it = self->offers_.erase(it);
    }
    // What was on the clipboard before the watch began (or nothing) is no copy just made.
    if (!std::exchange(self->first_seen_, true) || !offer) return;
    self->deliver(self->read_offer(offer));
  }
  static void on_finished(void*, zwlr_data_control_device_v1*) {}
  static constexpr zwlr_data_control_device_v1_listener device_listener{on_data_offer, on_selection, on_finished};

  std::string receive(zwlr_data_control_offer_v1* offer, const char* type) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    zwlr_data_control_offer_v1_receive(offer, type, fds[1]);
    wl_display_flush(display_);
    close(fds[1]);
    std::string text = read_all(fds[0], text_cap_);
    close(fds[0]);
    return text;
  }

  clipboard_offer read_offer(zwlr_data_control_offer_v1* offer) {
    clipboard_offer out;
    const auto& types = offers_[offer];
    if (types.count(own_marker)) {
      out.own = out.has_text = true;
      return out;
    }
    if (types.count(password_hint)) out.marked_private = receive(offer, password_hint) == "secret";
    for (const char* type : text_types) {
      if (!types.count(type)) continue;
      out.has_text = true;
      if (!out.marked_private) out.text = receive(offer, type);
      break;
    }
    std::lock_guard hold(own_lock);
    out.own = own_known && out.has_text && out.text == own_text;
    if (out.own) out.text.clear();
    return out;
  }

  void deliver(clipboard_offer offer) {
    struct delivery {
      data_control_watch* watch;
      clipboard_offer offer;
    };
    // The watch lives for the app's life; the UI thread only calls back.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* d = static_cast<delivery*>(data);
          d->watch->on_change_(d->offer);
          return G_SOURCE_REMOVE;
        },
        new delivery{this, std::move(offer)}, [](gpointer data) { delete static_cast<delivery*>(data); });
  }

  void run() {
    for (;;) {
      while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return;
      wl_display_flush(display_);
      pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
        wl_display_cancel_read(display_);
        return;
      }
      if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) return;
    }
  }

  wl_display* display_;
  std::function<void(const clipboard_offer&)> on_change_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  std::map<zwlr_data_control_offer_v1*, std::set<std::string>> offers_;
  bool first_seen_ = false;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::size_t text_cap_;
};

}  // namespace

std::unique_ptr<watch_handle> start_data_control_watch(std::function<void(const clipboard_offer&)> on_change,
                                                       std::size_t text_cap) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  auto watch = std::make_unique<data_control_watch>(display, std::move(on_change), text_cap);
  if (!watch->start()) return nullptr;
  return watch;
}

bool set_clipboard_text(const std::string& text) {
  std::lock_guard hold(live_lock);
  if (!live) return false;
  note_own_copy(text);
  live->offer_text(text);
  return true;
}

std::uint64_t own_copy_reads() {
  std::lock_guard hold(reads_lock);
  return reads;
}

void note_own_copy_read() {
  {
    std::lock_guard hold(reads_lock);
    ++reads;
  }
  reads_changed.notify_all();
}

bool own_copy_held() {
  std::lock_guard hold(own_lock);
  return own_known;
}

bool wait_own_copy_read(std::uint64_t seen, std::chrono::milliseconds deadline) {
  if (!own_copy_held()) return false;
  std::unique_lock hold(reads_lock);
  if (!reads_changed.wait_for(hold, deadline, [seen] { return reads > seen; })) return false;
  // An app may read the text more than once for one paste (GTK asks for a second type after the
  // first): the reads that follow each other closely are one paste.
  for (auto last = reads; reads_changed.wait_for(hold, read_burst_gap, [&last] { return reads > last; });) last = reads;
  return true;
}

void note_own_copy(const std::string& text) {
  {
    std::lock_guard hold(reads_lock);
    reads_at_copy = reads;
  }
  std::lock_guard hold(own_lock);
  own_text = text;
  own_known = true;
}

std::uint64_t own_copy_reads_at_copy() {
  std::lock_guard hold(reads_lock);
  return reads_at_copy;
}

}  // namespace corvane::platform::wayland
