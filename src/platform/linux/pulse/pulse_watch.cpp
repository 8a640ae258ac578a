// Audio from the PulseAudio server (PipeWire answers through its pulse server): the default
// output, its volume and mute, and the streams that record. libpulse runs on the GLib main
// loop, so every callback here is on the UI thread and nothing blocks.
#include <glib.h>
#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/log.hpp"
#include "platform/status_sources.hpp"

namespace corvane::platform {
namespace {

struct pulse_watch final : watch_handle {
  // A lost server is tried again after this, doubling up to the longest wait.
  static constexpr guint first_retry_ms = 500, longest_retry_ms = 60'000;

  audio_callbacks out;
  pa_glib_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  guint retry = 0;  // the timer of the next connection
  guint retry_ms = first_retry_ms;
  bool ready_once = false;
  bool told = false;     // the server's absence at start is logged once
  bool lost = false;     // connected once, gone now; logged once per outage
  bool recording = false;  // the last list of recording apps was not empty

  // The default output as last seen; the first sighting is the start, not a change.
  bool have_output = false;
  std::string output_name;
  std::uint32_t output_index = PA_INVALID_INDEX;
  float level = 0;
  bool muted = false;

  ~pulse_watch() override {
    if (retry) g_source_remove(retry);
    drop_context();
    if (loop) pa_glib_mainloop_free(loop);
  }

  void drop_context() {
    if (!context) return;
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  // A new context, connecting; false when it could not even start.
  bool connect() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Corvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "kr.corvane.app");
    context = pa_context_new_with_proplist(pa_glib_mainloop_get_api(loop), "Corvane", props);
    pa_proplist_free(props);
    if (!context) return false;
    pa_context_set_state_callback(context, &pulse_watch::on_state, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      went_away(context);
      return true;
    }
    return true;
  }

  // The server is gone or was never there: what it told us no longer holds (a recording app's
  // dot goes out), and it is tried again after a wait that grows while it stays away. The
  // context is dropped by the timer, not inside its own callback.
  void went_away(pa_context* c) {
    const std::string why = pa_strerror(pa_context_errno(c));
    if (ready_once && !lost) {
      lost = true;
      log_line("소리 서버와 연결이 끊겼어요, 다시 붙어 볼게요: " + why);
    } else if (!ready_once && !told) {
      told = true;
      log_line("소리 서버가 없어서 소리 알림을 못 받아요, 뜨면 다시 붙어요: " + why);
    }
    have_output = false;
    output_index = PA_INVALID_INDEX;
    if (recording && out.recording) out.recording({});
    recording = false;
    if (retry) return;
    retry = g_timeout_add(retry_ms, [](gpointer data) -> gboolean {
      auto* self = static_cast<pulse_watch*>(data);
      self->retry = 0;
      self->drop_context();
      if (!self->connect()) log_fixed("소리 서버에 붙을 수 없어서 소리 알림을 못 받아요");
      return G_SOURCE_REMOVE;
    }, this);
    retry_ms = std::min(retry_ms * 2, longest_retry_ms);
  }

  static float level_of(const pa_cvolume& v) {
    const float l = static_cast<float>(pa_cvolume_max(&v)) / static_cast<float>(PA_VOLUME_NORM);
    return std::clamp(l, 0.0f, 1.0f);
  }

  static void drop(pa_operation* op) {
    if (op) pa_operation_unref(op);
  }

  void ask_server() {
    drop(pa_context_get_server_info(context, [](pa_context* c, const pa_server_info* info, void* data) {
      auto* self = static_cast<pulse_watch*>(data);
      if (!info || !info->default_sink_name) return;
      if (self->have_output && self->output_name == info->default_sink_name) return;
      drop(pa_context_get_sink_info_by_name(c, info->default_sink_name, &pulse_watch::on_new_output, self));
    }, this));
  }

  static void on_new_output(pa_context*, const pa_sink_info* sink, int eol, void* data) {
    auto* self = static_cast<pulse_watch*>(data);
    if (eol || !sink) return;
    const bool changed = self->have_output && self->output_name != sink->name;
    self->have_output = true;
    self->output_name = sink->name;
    self->output_index = sink->index;
    self->level = level_of(sink->volume);
    self->muted = sink->mute != 0;
    if (changed && self->out.default_output) self->out.default_output(sink->description ? sink->description : sink->name);
  }

  static void on_output_changed(pa_context*, const pa_sink_info* sink, int eol, void* data) {
    auto* self = static_cast<pulse_watch*>(data);
    if (eol || !sink || sink->index != self->output_index) return;
    const float level = level_of(sink->volume);
    const bool muted = sink->mute != 0;
    // Sinks change for many reasons (ports, state); only the volume and mute are news here.
    if (level == self->level && muted == self->muted) return;
    self->level = level;
    self->muted = muted;
    if (self->out.volume) self->out.volume(level, muted);
  }

  // Each listing gathers into its own list, so two that overlap cannot mix.
  void ask_recordings() {
    struct gathering {
      pulse_watch* self;
      std::vector<recording_app> apps;
    };
    drop(pa_context_get_source_output_info_list(
        context,
        [](pa_context*, const pa_source_output_info* o, int eol, void* data) {
          auto* g = static_cast<gathering*>(data);
          if (eol) {
            if (eol > 0) g->self->recording = !g->apps.empty();
            if (eol > 0 && g->self->out.recording) g->self->out.recording(g->apps);
            delete g;
            return;
          }
          recording_app app;
          auto prop = [&](const char* key) {
            const char* v = pa_proplist_gets(o->proplist, key);
            return std::string(v ? v : "");
          };
          app.name = prop(PA_PROP_APPLICATION_NAME);
          app.binary = prop(PA_PROP_APPLICATION_PROCESS_BINARY);
          const std::string pid = prop(PA_PROP_APPLICATION_PROCESS_ID);
          std::from_chars(pid.data(), pid.data() + pid.size(), app.pid);
          if (app.pid != ::getpid()) g->apps.push_back(std::move(app));
        },
        new gathering{this, {}}));
  }

  static void on_event(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* data) {
    auto* self = static_cast<pulse_watch*>(data);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      self->ask_server();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE &&
               index == self->output_index) {
      drop(pa_context_get_sink_info_by_index(c, index, &pulse_watch::on_output_changed, self));
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT && kind != PA_SUBSCRIPTION_EVENT_CHANGE) {
      self->ask_recordings();
    }
  }

  static void on_state(pa_context* c, void* data) {
    auto* self = static_cast<pulse_watch*>(data);
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY:
        if (self->lost) log_line("소리 서버에 다시 붙었어요");
        self->ready_once = true;
        self->lost = false;
        self->retry_ms = first_retry_ms;
        pa_context_set_subscribe_callback(c, &pulse_watch::on_event, self);
        drop(pa_context_subscribe(
            c,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
            nullptr, nullptr));
        self->ask_server();
        self->ask_recordings();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->went_away(c);
        break;
      default:
        break;
    }
  }
};

}  // namespace

std::unique_ptr<watch_handle> start_audio_watch(audio_callbacks callbacks) {
  auto watch = std::make_unique<pulse_watch>();
  watch->out = std::move(callbacks);
  watch->loop = pa_glib_mainloop_new(nullptr);
  if (!watch->connect()) {
    log_fixed("소리 서버에 붙을 수 없어서 소리 알림을 못 받아요");
    return nullptr;
  }
  return watch;
}

}  // namespace corvane::platform
