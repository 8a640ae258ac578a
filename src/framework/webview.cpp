// The island's web view: the app's own scheme, the persistent profile, navigation policy, the
// message channel, and the window-system events the page hears about.
#include <fmt/format.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include "framework/core.hpp"
#include "framework/testing.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/startup_trace.hpp"
#include "platform/opener.hpp"

namespace corvane::framework::detail {

extern const std::string_view bridge_js;
extern const std::string_view startup_trace_js;

namespace {

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<app_core*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const double began = startup_tracing() ? monotonic_ms() : 0;
  std::shared_ptr<const ServedAsset> served;
  if (is_app_uri(uri)) served = app->page_files->serve(webkit_uri_scheme_request_get_path(request));
  if (!served) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream reads the unpacked file itself, kept alive by the bytes as long as they live.
  using held_file = std::shared_ptr<const ServedAsset>;
  GBytes* bytes = g_bytes_new_with_free_func(served->body.data(), served->body.size(),
                                             +[](gpointer held) { delete static_cast<held_file*>(held); },
                                             new held_file(served));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(served->body.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", app_origin);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  if (startup_tracing())
    startup_mark(fmt::format("served {} ({} bytes, {:.1f} ms on the UI thread)", uri, served->body.size(),
                             monotonic_ms() - began));
}

// The path of an address, without its query and fragment; empty when it has none.
std::string uri_path(const char* uri) {
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed) return {};
  std::string path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  return path;
}

// The top frame shows the window's own page and nothing else. Another file of the app's (the
// empty document a frame of the page is given) would leave the island blank with no page to
// bring it back. Only here does WebKit tell which frame a load is for.
gboolean decide_response(window_core& w, WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (!is_app_uri(uri) || uri_path(uri) == w.page_path) return FALSE;
  if (auto app = w.app.lock()) ++app->refused_navigations;
  log_line(std::string("페이지가 다른 문서로 바뀌려는 것을 막았어요: ") + uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page never leaves the app's origin. A user's click on an outside link, or a request for
// a new window, goes to the system's handler instead (only the opener's four schemes).
// No about: document is let in, in any frame: WebKit does not tell which frame a navigation is
// for, and the top frame taken to one (about:srcdoc, about:blank) is a blank island with no page
// to bring it back. A frame the page needs is given one of the app's own files instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* w = static_cast<window_core*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(*w, decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && w->allow_foreign_load) {
    w->allow_foreign_load = false;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Only the user's own click opens anything: a script that sets location or clicks a link
  // itself never starts a program.
  bool clicked = webkit_navigation_action_is_user_gesture(action) &&
                 (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                  type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  auto app = w->app.lock();
  if (app) ++app->refused_navigations;
  if (clicked && uri && app && app->plugins.opener && platform::is_openable_address(uri)) {
    if (auto opened = platform::open_address(uri); !opened) log_line("링크를 열지 못했어요: " + opened.error());
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void enable_engine_feature(WebKitSettings* settings, std::string_view id) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    found = id == webkit_feature_get_identifier(feature);
    if (found) webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
  static bool told = false;
  if (!found && !std::exchange(told, true)) log_line(fmt::format("WebKit에 {} 기능이 없어요", id));
}

// A window whose show waited for its page (see show_when_page_speaks) maps now.
void show_waiting(window_core& w) {
  w.pending_show = 0;
  if (w.widget) gtk_widget_show(w.widget);
}

void page_has_spoken(window_core& w) {
  w.page_spoke = true;
  if (w.pending_show) {
    g_source_remove(w.pending_show);
    show_waiting(w);
  }
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<window_core*>(data);
  const bool first = !w->page_spoke;
  if (first && startup_tracing()) startup_mark("first page message received");
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  bool accepted = false;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    accepted = on_page_message(*w, text ? text : "");
    g_free(text);
  }
  if (first && accepted) page_has_spoken(*w);
  // The page sends its first message once its start-up script has run, so its listeners are set.
  // A frame inside it may speak first: its refused message tells nothing of the page's listeners.
  if (accepted && !w->page_listening) release_held_events(*w);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<window_core*>(data);
  static constexpr const char* events[] = {"load started", "load redirected", "load committed", "load finished"};
  startup_mark(events[event]);
  if (event == WEBKIT_LOAD_COMMITTED) {
    w->page_ready = is_app_uri(webkit_web_view_get_uri(view));
    w->page_listening = false;
  }
}

// A crashed page process would leave the island blank for good; the page starts over instead.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<window_core*>(data);
  log_line(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "페이지가 메모리를 너무 써서 다시 띄워요"
                                                              : "페이지 프로세스가 멈춰서 다시 띄워요");
  w->page_ready = false;
  w->page_listening = false;
  if (auto app = w->app.lock()) {
    std::string page = std::string(app_origin) + "/" + app->context.window.page;
    webkit_web_view_load_uri(view, page.c_str());
  }
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* w = static_cast<window_core*>(data);
  if (w->clip) {
    fitted_focus_changed(*w, event->in);
    return FALSE;
  }
  emit_window_event(*w, {event->in ? window_event::kind::focused : window_event::kind::unfocused, {}, 0, 0});
  return FALSE;
}

int physical(window_core& w, int logical) { return logical * std::max(1, gtk_widget_get_scale_factor(w.widget)); }

// The drag is over the page again, or dropped: a leave waiting to count never happened.
void forget_leave(window_core& w) {
  if (w.pending_leave) g_source_remove(std::exchange(w.pending_leave, 0));
}

// WebKit handles the drop itself (the page sees DOM drag events); we only look at the same
// GTK signals first to learn the paths and the position for the native listeners.
void on_drag_data(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint, guint,
                  gpointer user) {
  auto* w = static_cast<window_core*>(user);
  // Data asked for while a drag was over the page can come after it was dropped or had left (a
  // busy compositor bridging the drag from Wayland): taking it for a new drag would hold the
  // window at its drop zone with no leave ever to come.
  if (context != w->drag_over) return;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri; ++uri)
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  g_strfreev(uris);
  if (paths.empty()) return;
  forget_leave(*w);
  if (!w->dragging) {
    w->dragging = true;
    w->drag_came_at = g_get_monotonic_time();
    w->drag_paths = paths;
    emit_window_event(*w, {window_event::kind::drag_enter, paths, physical(*w, x), physical(*w, y)});
  }
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer user) {
  auto* w = static_cast<window_core*>(user);
  w->drag_over = context;
  forget_leave(*w);
  if (w->dragging) emit_window_event(*w, {window_event::kind::drag_over, {}, physical(*w, x), physical(*w, y)});
  return FALSE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user) {
  auto* w = static_cast<window_core*>(user);
  w->drag_over = nullptr;
  forget_leave(*w);
  if (w->dragging) {
    w->dragging = false;
    emit_window_event(*w, {window_event::kind::drag_drop, std::move(w->drag_paths), physical(*w, x), physical(*w, y)});
    w->drag_paths.clear();
  }
  return FALSE;
}

// How long a leave waits for the drag to come back. GNOME's compositor takes a drag away from
// an XWayland window that changes size under it (the island grows to its drop zone as the drag
// arrives), handing the window the plain pointer instead, and gives the drag back only at the
// pointer's next move over the grown window, which may come a while later: until then the drop
// zone stays. On a busy machine that can come well after the growing. A hand quicker than the
// zone's growing leaves the small window the drag came to before the zone is there to take it.
// Any other leave is a leave.
guint leave_wait_ms(const window_core& w) {
  constexpr gint64 settling_us = 1'500'000;
  const gint64 now = g_get_monotonic_time();
  const bool resized = w.clip && now - w.resized_at < settling_us;
  const bool taken_away = w.clip && w.pointer_in;
  return resized || taken_away || now - w.drag_came_at < settling_us ? 2000 : 50;
}

// GTK sends drag-leave just before drag-drop too, so a leave only counts once no drop follows.
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer user) {
  auto* w = static_cast<window_core*>(user);
  if (!w->dragging || w->pending_leave) return;
  w->pending_leave = g_timeout_add(
      leave_wait_ms(*w),
      +[](gpointer data) -> gboolean {
        auto* w = static_cast<window_core*>(data);
        w->pending_leave = 0;
        w->drag_over = nullptr;
        if (w->dragging) {
          w->dragging = false;
          w->drag_paths.clear();
          emit_window_event(*w, {window_event::kind::drag_leave, {}, 0, 0});
        }
        return G_SOURCE_REMOVE;
      },
      w);
}

// 128 bits from the kernel's random source (random_device reads it on Linux), as hex.
std::string new_page_key() {
  std::random_device source;
  std::string key;
  for (int word = 0; word < 4; ++word) key += fmt::format("{:08x}", source());
  return key;
}

std::string shim_source(const app_core& app, const std::string& key) {
  nlohmann::json config = {{"handler", message_handler},
                           {"key", key},
                           {"receiver", page_receiver},
                           {"focusEvent", focus_event},
                           {"dragEvent", drag_event},
                           {"version", app.context.version},
                           {"focusRefused", "the page may not take the keyboard focus"}};
  return std::string(bridge_js) + "(" + config.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

// The page's own timings, in its clock (epoch milliseconds), told once it has loaded; logged as
// marks on the monotonic clock.
void on_trace_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  auto marks = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!marks.is_array()) return;
  const double epoch_now = static_cast<double>(g_get_real_time()) / 1e3, now = monotonic_ms();
  for (const auto& mark : marks) {
    if (!mark.is_array() || mark.size() != 2 || !mark[0].is_string() || !mark[1].is_number()) continue;
    log_fixed(fmt::format("startup: {:.1f} ms page: {}", now - (epoch_now - mark[1].get<double>()),
                          mark[0].get<std::string>()));
  }
}

void add_startup_trace(WebKitUserContentManager* content) {
  constexpr const char* handler = "corvaneStartupTrace";
  g_signal_connect(content, (std::string("script-message-received::") + handler).c_str(),
                   G_CALLBACK(on_trace_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, handler);
  std::string source = std::string(startup_trace_js) + "(\"" + handler + "\");";
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  std::string_view text(uri);
  std::string prefix = std::string(app_origin) + "/";
  return text == app_origin || text.starts_with(prefix);
}

void choose_web_rendering() {
  // The page's layers are painted by the CPU and composited as before. Painted through OpenGL
  // instead (WebKit's default), every layer's tiles also live as textures, and with Mesa's
  // software renderer, which is what a machine without a GPU driver gets, those textures are
  // ordinary memory of the web process: about 100 MB more for an idle island, measured under
  // Xvfb. The island paints little (it is still most of the day), so the CPU never misses the
  // GPU here. A value the user set wins.
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  // The page's script runs in JavaScriptCore's interpreter only. Its work is small (a message, a
  // tick a second, an answer's text as it streams), and the JIT tiers cost an idle island some
  // 6 MB of the web process: compiled code, and the compilers' own pages of the library. Nothing
  // that reads the page's text then writes executable memory either. A value the user set wins.
  setenv("JSC_useJIT", "false", 0);
  // Where the layers are composited by Mesa's software renderer (llvmpipe: no GPU driver), it
  // draws on the compositing thread itself rather than handing each frame to one worker thread
  // per core. The island's frames are a few tiles in one small window: measured under Xvfb, the
  // workers cost 3 MB of the web process while idle and half as much CPU again while the island
  // moved. With a GPU driver the variable means nothing. A value the user set wins.
  setenv("LP_NUM_THREADS", "0", 0);
  // The layers' tiles are painted where the frame is made, not handed to WebKit's pool of painting
  // threads (four on an 8-core machine). With the pool, the web process of an open island that
  // kept answering rose to 4.5 to 7.9 MiB above its level at answer 25 within 300 answers (four
  // runs); painted where the frame is made, to 1.4 to 5.6 MiB. The island's tiles are few and
  // small. A value the user set wins.
  setenv("WEBKIT_SKIA_CPU_PAINTING_THREADS", "0", 0);
  // Every move of the folded island has the web process's threads malloc and free large blocks.
  // The C library raises its threshold for serving a block from a mapping of its own to the
  // largest such block freed, so from the first one on they come from the threads' heaps, which
  // keep their pages as they fragment: the web process grew by 5 to 12 MiB, in steps, over 150
  // answers that each ended folded, and never gave it back. A fixed threshold (the library's own
  // starting one) hands each such block back when it is freed: measured, flat within a MiB.
  // A value the user set wins.
  setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072", 0);
}

std::expected<void, std::string> init_web_context(app_core& app) {
  WebKitWebsiteDataManager* data = nullptr;
  if (auto dir = app_data_dir()) {
    // The page's storage and the app's lists are the user's alone: WebKit makes its files as the
    // process's umask allows, so the folders above them are closed instead.
    for (const auto& folder : {*dir, *dir / "webview"})
      if (auto made = make_private_folder(folder); !made) log_line(made.error());
    close_to_others(*dir / "webview");
    auto data_dir = (*dir / "webview" / "data").string(), cache_dir = (*dir / "webview" / "cache").string();
    data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                           cache_dir.c_str(), nullptr);
  } else {
    log_line("페이지 저장소를 임시로 써요: " + dir.error());
    data = webkit_website_data_manager_new_ephemeral();
  }
  startup_mark("website data manager made");
  // WebKitGTK keeps what every change of the page leaves (its caches, the code it compiled, blocks
  // its allocator holds) until it hears that memory is short, which on a desktop with memory to
  // spare it never does: the web process grew by 60 to 350 KiB with every answer, without end. A
  // limit it is always over has it give that back at each check. A check costs the web process 12
  // to 35 ms of CPU (once a second, folded idle took 1.5 % of a CPU instead of 0.3 %), so one comes
  // every memory_check_s, and what a check gives back is held no longer than that. Never killed for it.
  constexpr double memory_check_s = 10;
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 1);
  webkit_memory_pressure_settings_set_poll_interval(pressure, memory_check_s);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  app.web_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  webkit_web_context_set_cache_model(app.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(app.web_context, app_scheme, serve_app_scheme, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
  return {};
}

namespace {

// WebKit reads every page message into a JavaScriptCore context of this process, made on first
// use and dropped again after some seconds without messages. Made on the page's first message, it
// kept the UI thread some 10 ms just as the page started. It is made here instead, while the web
// process starts and this thread has nothing to do, and held for the view's life, so a quiet
// island's next message does not pay for it again either.
void make_message_context_early(const std::shared_ptr<window_core>& w) {
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto w = static_cast<std::weak_ptr<window_core>*>(data)->lock();
        if (w && w->view) {
          // The one call that makes WebKit's own message context and holds it for the view.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
          webkit_web_view_get_javascript_global_context(w->view);
#pragma GCC diagnostic pop
          startup_mark("message context made");
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<window_core>(w), +[](gpointer data) { delete static_cast<std::weak_ptr<window_core>*>(data); });
}

}  // namespace

std::shared_ptr<window_core> create_window(app_core& app, const WindowSettings& settings) {
  auto w = std::make_shared<window_core>();
  w->app = app.weak_from_this();
  w->label = settings.label;
  w->page_path = uri_path((std::string(app_origin) + "/" + settings.page).c_str());

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->widget = win;
  gtk_window_set_title(GTK_WINDOW(win), settings.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(win), settings.decorations);
  gtk_window_set_resizable(GTK_WINDOW(win), settings.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(win), settings.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), settings.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(win), settings.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(win), settings.focused);
  gtk_window_set_accept_focus(GTK_WINDOW(win), settings.focusable);
  gtk_window_set_deletable(GTK_WINDOW(win), settings.closable);
  if (settings.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, (std::string("script-message-received::") + message_handler).c_str(),
                   G_CALLBACK(on_script_message), w.get());
  webkit_user_content_manager_register_script_message_handler(content, message_handler);
  if (startup_tracing()) add_startup_trace(content);
  w->page_key = new_page_key();
  std::string shim = shim_source(app, w->page_key);
  WebKitUserScript* script = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);
  // Composited as WebKit chooses. Drawn without compositing, a see-through window keeps the
  // pixels of a folded layer (its updates are laid over the old picture); composited with tiles
  // the CPU paints (choose_web_rendering) it idles on no more memory. What costs CPU while idle
  // is motion, which the page stops.
  webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
  // WebKitGTK keeps a record of every key and click the page is given, for the page's whole life
  // (some 170 bytes a key in this process). Checking the windows a page asks for against those
  // records, it drops them all when one is asked for in the user's own key or click: the page
  // asks for one (which the app never opens) as each question goes.
  enable_engine_feature(web_settings, "VerifyWindowOpenUserGestureFromUIProcess");

  startup_mark("window made");
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context,
                                            "user-content-manager", content, "settings", web_settings, nullptr));
  g_object_unref(content);
  g_object_unref(web_settings);
  w->view = view;
  GdkRGBA clear{0, 0, 0, settings.transparent ? 0.0 : 1.0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_widget_set_size_request(GTK_WIDGET(view), settings.width, settings.height);
  gtk_container_add(GTK_CONTAINER(win), hold_view(*w, settings));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), w.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w.get());
  g_signal_connect(win, "focus-in-event", G_CALLBACK(on_focus), w.get());
  g_signal_connect(win, "focus-out-event", G_CALLBACK(on_focus), w.get());
  if (settings.file_drop) {
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), w.get());
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), w.get());
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), w.get());
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), w.get());
  }
  if (settings.closable) {
    // Closing the last window ends the app, as the window system's close button means.
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* w = static_cast<window_core*>(data);
                       w->widget = nullptr;
                       w->view = nullptr;
                       if (auto app = w->app.lock()) app_handle(app).exit(0);
                     }),
                     w.get());
  } else {
    g_signal_connect(win, "delete-event", G_CALLBACK(gtk_true), nullptr);
  }

  g_signal_connect(win, "notify::scale-factor", G_CALLBACK(+[](GtkWidget* widget, GParamSpec*, gpointer data) {
                     static_cast<window_core*>(data)->scale.store(gtk_widget_get_scale_factor(widget));
                   }),
                   w.get());

  gtk_widget_show(GTK_WIDGET(view));
  prepare_overlay_surface(*w, settings);
  if (settings.focusable) {
    watch_presses_for_keyboard(*w);
    rest_caret_when_idle(*w);
  }
  watch_pointer_events(*w);
  gtk_widget_realize(win);
  w->scale.store(gtk_widget_get_scale_factor(win));
  apply_window_manager_hints(win, settings);
  std::string page = std::string(app_origin) + "/" + settings.page;
  startup_mark("web view made");
  webkit_web_view_load_uri(view, page.c_str());
  startup_mark("load asked for");
  make_message_context_early(w);
  if (settings.visible) gtk_widget_show(win);
  return w;
}

// A shown window maps once its page has sent its first message. On an X server without a GPU
// the first frame of the island's window (1180 × 520 pixels of a software surface) keeps the UI
// thread some 40 ms, and drawn before the page had spoken it held up that message and everything
// the page asked for at start. An empty see-through window shows the user nothing they would
// miss. A page that never speaks still gets its window once the deadline has passed.
void show_when_page_speaks(window_core& w) {
  static constexpr guint deadline_ms = 5000;
  if (w.page_spoke) {
    gtk_widget_show(w.widget);
    return;
  }
  if (w.pending_show) return;
  w.pending_show = g_timeout_add(
      deadline_ms,
      +[](gpointer data) -> gboolean {
        show_waiting(*static_cast<window_core*>(data));
        return G_SOURCE_REMOVE;
      },
      &w);
}

void deliver_to_page(window_core& w, const std::string& message_text) {
  if (!w.view || !w.page_ready || !is_app_uri(webkit_web_view_get_uri(w.view))) return;
  // The message goes as an argument of one unchanging script. Each script the page is handed is
  // compiled and kept in JavaScriptCore's code cache, keyed by its text: with every reply and
  // every piece of an answer written into a script of its own, the web process kept some 2 MiB
  // more over a few thousand messages before the cache held its size. The text is data here,
  // never read as script.
  static const std::string body = std::string(page_receiver) + "(m);";
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "m", g_variant_new_string(message_text.c_str()));
  // WebKitGTK reads the arguments but never takes the floating reference: handed over floating,
  // every message (each piece of every answer) stayed in the app's memory for good. Holding our
  // own reference frees it here, whether or not the engine keeps one of its own.
  GVariant* args = g_variant_ref_sink(g_variant_builder_end(&builder));
  webkit_web_view_call_async_javascript_function(w.view, body.c_str(), static_cast<gssize>(body.size()), args,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(args);
}

}  // namespace corvane::framework::detail

namespace corvane::framework::testing {

double zoom_level(const window& w) { return w.core().view ? webkit_web_view_get_zoom_level(w.core().view) : 0.0; }

}  // namespace corvane::framework::testing
