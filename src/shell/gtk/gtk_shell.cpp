/*
 * Runs the shell on GTK and WebKitGTK: it builds windows with one web view each, answers the
 * private scheme and carries commands and replies between pages and the Channel. GTK, WebKit and
 * the window and reply maps are touched on the main thread only; other threads get there through
 * post(), which works while run() is in its loop. A page message becomes a stored Reply and a
 * CommandRequest, and its Responder later leads back to finish_reply by id. build_gtk_application
 * must open the display before the shell is initialised, and closing the last window ends the
 * loop.
 */
#include "src/shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "src/shell/app_core.hpp"
#include "src/shell/gtk/gobject_ptr.hpp"
#include "src/shell/gtk/main_thread_ref.hpp"
#include "src/shell/gtk/painting.hpp"
#include "src/shell/init_script.hpp"
#include "src/shell/modal.hpp"
#include "src/shell/startup_trace.hpp"

namespace tw::shell::gtk {

namespace {

// Hands a std::function to a GLib idle source; the source owns it.
struct Posted {
  std::function<void()> fn;
};

// Returning G_SOURCE_REMOVE makes the source run once; GLib then calls free_posted.
gboolean run_posted(gpointer data) {
  static_cast<Posted*>(data)->fn();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether or not it ever ran, so the function and
// its captures are released either way.
void free_posted(gpointer data) { std::unique_ptr<Posted> owned(static_cast<Posted*>(data)); }

// 32 hex digits of 4 bits each make a key of 128 bits.
std::string random_key() {
  std::random_device rd;
  std::string key;
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) key += hex[rd() % 16];
  return key;
}

// A request or answer this large (a project of thousands of nodes) leaves megabytes of freed parse nodes
// and text in the allocator's heap, which keeps them resident (about 20 MiB for 10,000 nodes). They go back
// to the system a second after the answer, when the page has drawn what it asked for: the trim walks the
// whole heap and would hold up the main thread at a busier moment.
constexpr guint kTrimDelayMs = 1000;
// 1 << 20 is 1,048,576 bytes; finish_reply compares it with both the request's and the answer's
// length.
constexpr std::size_t kLargeMessage = std::size_t{1} << 20;

// A pending reply of the web view, kept on the main thread until the command answers. The answer is made
// in the script context the message came in (no script engine of our own is started for replies).
struct Reply {
  // Takes a reference of its own to the reply and to the context, since both are needed after the
  // signal handler has returned.
  Reply(WebKitScriptMessageReply* r, JSCValue* message, std::size_t bytes)
      : reply(webkit_script_message_reply_ref(r)),
        context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
        request_bytes(bytes) {}
  // A copy would release the same reference to the reply twice.
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { webkit_script_message_reply_unref(reply); }
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  // Length of the incoming text, kept because the text itself is gone by the time the answer is
  // sent.
  std::size_t request_bytes;
};

class GtkShell;

// State of one window. Its address is the user data of the signal handlers, so the record must
// stay where it is on the heap and may be freed only once those handlers can no longer run.
struct WindowRec {
  GtkShell* shell = nullptr;
  std::string label;
  // Goes into the injected script and must come back in each message; handle_message compares the
  // two.
  std::string key;
  GtkWidget* window = nullptr;  // owned by GTK's list of toplevels
  // Not owned here: the window holds the view as its child.
  WebKitWebView* view = nullptr;
  GObjectPtr<WebKitUserContentManager> content;
};

// Must be owned by a shared_ptr, because posted tasks and handles call shared_from_this() to keep
// the shell alive until they have run.
class GtkShell final : public AppCore, public std::enable_shared_from_this<GtkShell> {
 public:
  // Has to run on the thread that will run the loop, as that thread's id is recorded as the main
  // one. The base class is initialised first, so it copies its values out of config before config
  // is moved into config_.
  GtkShell(RunConfig config, std::unique_ptr<Channel> channel, SetupStep setup)
      : AppCore(config.identifier, config.scheme + "://localhost", config.plugin_settings),
        config_(std::move(config)),
        channel_(std::move(channel)),
        setup_(std::move(setup)),
        main_thread_(std::this_thread::get_id()) {}

  ~GtkShell() override = default;

  // Prepares what the windows share: a web context with data and cache directories named after the
  // identifier, the private scheme and the icon. It has to come before run(), because build_window
  // passes context_ to each view.
  void init() {
    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), config_.identifier.c_str(), nullptr);
    g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), config_.identifier.c_str(), nullptr);
    GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr)));
    context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data.get()));
    webkit_web_context_register_uri_scheme(context_.get(), config_.scheme.c_str(), &GtkShell::on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    // Lets WebKit treat the scheme's pages as a secure context; the next call lets the scheme take
    // part in CORS requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, config_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_.scheme.c_str());
    if (config_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
    }
    // RGBA takes 4 bytes a pixel, so a 32 x 32 icon needs at least 4096 bytes. A shorter buffer
    // would be read past its end, and then no icon is set.
    if (!config_.icon_rgba.empty() && config_.icon_width > 0 && config_.icon_height > 0 &&
        config_.icon_rgba.size() >= static_cast<std::size_t>(config_.icon_width) * config_.icon_height * 4) {
      // The pixbuf does not copy the pixels, so config_.icon_rgba must stay unchanged while icon_
      // lives. config_ is declared before icon_ and is therefore destroyed after it.
      icon_ = GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_data(config_.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                             config_.icon_width, config_.icon_height,
                                                             config_.icon_width * 4, nullptr, nullptr));
    }
  }

  int run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    // Set before the first post(), which would otherwise refuse on_ready and leave a loop without
    // windows.
    running_ = true;
    modal::set_poster([this](std::function<void()> fn) { return post(std::move(fn)); });
    // Queued rather than called, so that the plug-ins, windows and setup step start inside the
    // running loop.
    post([this] { on_ready(); });
    g_main_loop_run(loop_);
    // From here on post() returns false, so callers learn that their task will not run.
    running_ = false;
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    return 0;
  }

  // ---- AppCore

  bool post(std::function<void()> fn) override {
    // A false result means that fn was dropped, and the caller has to deal with that.
    if (!running_) return false;
    auto posted = std::make_unique<Posted>(Posted{std::move(fn)});
    // Runs at the priority of ordinary events; the usual idle priority would hold the task back
    // while other events keep coming. Ownership passes to the source, which frees it through
    // free_posted.
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, posted.release(), &free_posted);
    return true;
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // Called from another thread, success means only that the window is on its way. The label is
  // reserved before that, so has_window already reports it and a second request for the same label
  // is refused.
  Status create_window(WindowSpec spec) override {
    if (spec.label.empty()) return std::string("a window label must not be empty");
    if (!running_) return std::string(kNoEventLoop);
    std::string label = spec.label;
    if (!reserve_label(label)) return "a window with the label \"" + label + "\" already exists";
    if (on_main_thread()) {
      build_window(std::move(spec));
      return std::nullopt;
    }
    // The lambda is mutable because it moves spec out of its own capture when it runs.
    if (!post([self = shared_from_this(), spec = std::move(spec)]() mutable { self->build_window(std::move(spec)); })) {
      // No window will come, so the label is given back; otherwise it would stay taken.
      release_label(label);
      return std::string(kNoEventLoop);
    }
    return std::nullopt;
  }

  // The lookup runs on the main thread because windows_ belongs to it. A label that is neither
  // built nor reserved is passed over, and the call still reports success.
  Status close_window(std::string label) override {
    auto close = [self = shared_from_this(), label] {
      auto it = self->windows_.find(label);
      if (it != self->windows_.end()) {
        // Asks for the close as a click on the close button would; the record goes away later,
        // when the destroy signal reaches forget_window.
        gtk_window_close(GTK_WINDOW(it->second->window));
      } else if (self->has_window(label)) {
        self->close_when_built_.insert(label);  // its creation is still on its way to the main loop
      }
    };
    if (on_main_thread()) {
      close();
      return std::nullopt;
    }
    if (!post(std::move(close))) return std::string(kNoEventLoop);
    return std::nullopt;
  }

  Result<std::vector<Monitor>> monitors() override {
    return ask_main<std::vector<Monitor>>([] { return list_monitors(); });
  }

  Result<std::optional<Monitor>> primary_monitor() override {
    // Having no primary monitor is a successful empty answer; failure is kept for a loop that does
    // not run or does not answer.
    return ask_main<std::optional<Monitor>>([]() -> std::optional<Monitor> {
      // The display's own primary monitor (on X11 the RandR primary output, else its first monitor).
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* primary = display ? gdk_display_get_primary_monitor(display) : nullptr;
      if (!primary) return std::nullopt;
      // Finds the entry by asking GDK for the monitor at each listed index and comparing pointers,
      // so the result has the same form as in monitors().
      for (const auto& m : list_monitors())
        if (gdk_display_get_monitor(display, m.index) == primary) return m;
      return std::nullopt;
    });
  }

  void deliver_event(const std::string& window, std::uint64_t handler, const std::string& message_json) override {
    auto it = windows_.find(window);
    // The window may have closed between the emit and this call; the event is then dropped.
    if (it == windows_.end()) return;
    // For handler 7 the script ends in (7, {...}); the JSON text serves directly as a JavaScript
    // value. The && test skips pages in which the receiving function is not installed.
    std::string script = "window.__TW_SHELL_DELIVER__ && window.__TW_SHELL_DELIVER__(" + std::to_string(handler) +
                         ", " + message_json + ");";
    webkit_web_view_evaluate_javascript(it->second->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

 private:
  // Runs fn on the main thread and brings its result back. On that thread it calls fn directly,
  // because waiting there for a posted task would block the loop that has to run it.
  template <class T>
  Result<T> ask_main(std::function<T()> fn) {
    if (on_main_thread()) return Result<T>::ok(fn());
    // Shared, because after a timeout the task may still run and set the value when this call has
    // long returned.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    if (!post([promise, fn] { promise->set_value(fn()); })) return Result<T>::fail(kNoEventLoop);
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return Result<T>::fail("the event loop did not answer");
    return Result<T>::ok(future.get());
  }

  // Returns an empty list when there is no display. An entry keeps GDK's own index, the numbering
  // that full screen on a monitor uses too.
  static std::vector<Monitor> list_monitors() {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      if (!m) continue;
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      int scale = gdk_monitor_get_scale_factor(m);
      Monitor mon;
      mon.index = i;
      if (const char* model = gdk_monitor_get_model(m)) mon.name = model;
      // GDK reports geometry in scaled units, so it is multiplied back: a monitor at x 1920 with
      // 1920 x 1080 units and scale 2 becomes x 3840 and 3840 x 2160.
      mon.x = g.x * scale;
      mon.y = g.y * scale;
      mon.width = static_cast<std::uint32_t>(g.width * scale);
      mon.height = static_cast<std::uint32_t>(g.height * scale);
      mon.scale_factor = scale;
      out.push_back(mon);
    }
    return out;
  }

  // First task of the loop. Plug-ins start before the configured windows are built, so they are up
  // before a page of those windows can send a command.
  void on_ready() {
    trace_startup("event loop running");
    channel_->start_plugins(AppHandle(shared_from_this()));
    for (const auto& spec : config_.windows) {
      // A label that is already taken, such as a repeated one in the configuration, is skipped
      // without an error.
      if (reserve_label(spec.label)) build_window(spec);
    }
    if (setup_) {
      // A failed setup is only reported; the windows built so far stay open and the loop goes on.
      if (Status err = setup_(AppHandle(shared_from_this()))) std::fprintf(stderr, "setup failed: %s\n", err->c_str());
    }
    trace_startup("windows built, setup done");
    // The loop otherwise ends when a window closes, so with no window at all it has to be stopped
    // here.
    if (windows_.empty()) g_main_loop_quit(loop_);
  }

  // Runs on the main thread and expects the label to be reserved already. The order is: script and
  // message handler, view, window, page request, then showing.
  void build_window(WindowSpec spec) {
    auto rec = std::make_unique<WindowRec>();
    rec->shell = this;
    rec->label = spec.label;
    rec->key = random_key();
    rec->content = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
    // Injected at document start, so the internals are in place before the page's own scripts run,
    // and into the top frame only, so sub-frames are not given the key.
    WebKitUserScript* script = webkit_user_script_new(
        init_script(rec->label, rec->key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(rec->content.get(), script);
    // The content manager keeps its own reference, so this one can go.
    webkit_user_script_unref(script);
    // Connected before the handler is registered, so that no message can arrive without a
    // receiver.
    g_signal_connect(rec->content.get(), (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(&GtkShell::on_message), rec.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(rec->content.get(), kMessageHandler,
                                                                          nullptr);

    // Context, content manager and automation flag can be set only while the view is being
    // constructed, hence g_object_new with properties.
    rec->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                             rec->content.get(), "is-controlled-by-automation",
                                             config_.automation ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(rec->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The engine draws a 2D canvas with GL even when it paints the page with the CPU; without a GPU that is
    // Mesa's software rasteriser, and the minimap's boxes of a 10,000-node map held about 36 MiB there.
    if (paints_with_cpu()) webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
    g_signal_connect(rec->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), rec.get());
    g_signal_connect(rec->view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), rec.get());
    // Emitted when the page closes itself from script.
    g_signal_connect(rec->view, "close", G_CALLBACK(&GtkShell::on_view_close), rec.get());

    rec->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(rec->window);
    gtk_window_set_title(win, spec.title.c_str());
    gtk_window_set_default_size(win, static_cast<int>(spec.width), static_cast<int>(spec.height));
    gtk_window_set_resizable(win, spec.resizable);
    gtk_window_set_decorated(win, spec.decorations);
    gtk_window_set_keep_above(win, spec.always_on_top);
    gtk_window_set_focus_on_map(win, spec.focus);
    // A window made full screen on a named monitor is not moved there: the move is ignored on Wayland and
    // counts scaled monitors twice.
    bool on_monitor = spec.fullscreen && spec.fullscreen_monitor;
    // A position is applied only when both coordinates are given.
    if (spec.x && spec.y && !on_monitor) gtk_window_move(win, static_cast<int>(*spec.x), static_cast<int>(*spec.y));
    if (icon_) gtk_window_set_icon(win, icon_.get());
    // The minimum is set on the view, and the window cannot shrink below its child. A missing side
    // becomes -1, which means no request: a min_width of 800 alone gives (800, -1).
    if (spec.min_width || spec.min_height)
      gtk_widget_set_size_request(GTK_WIDGET(rec->view), static_cast<int>(spec.min_width.value_or(-1)),
                                  static_cast<int>(spec.min_height.value_or(-1)));
    gtk_container_add(GTK_CONTAINER(rec->window), GTK_WIDGET(rec->view));
    g_signal_connect(rec->window, "destroy", G_CALLBACK(&GtkShell::on_window_destroy), rec.get());

    // "/index.html" and "index.html" both lead to the same page, because one leading slash is
    // dropped before "/" is added. An empty url gives the root page.
    std::string uri = origin() + "/" + (spec.url.rfind('/', 0) == 0 ? spec.url.substr(1) : spec.url);
    trace_startup("window built, page requested");
    webkit_web_view_load_uri(rec->view, uri.c_str());
    // Asked for before the window is shown, so it does not first appear at its normal size.
    if (on_monitor) {
      gtk_window_fullscreen_on_monitor(win, gtk_window_get_screen(win), *spec.fullscreen_monitor);
    } else if (spec.fullscreen) {
      gtk_window_fullscreen(win);
    }
    // An invisible window still loads its page; it is just not shown.
    if (spec.visible) {
      gtk_widget_show_all(rec->window);
      if (spec.focus) gtk_window_present(win);
    }
    // Copied first, because rec is empty after the move below.
    std::string label = rec->label;
    // Moving the pointer leaves the record at its address, so the user data given to the signals
    // above stays valid. The entry must exist before a close, since forget_window looks it up.
    windows_[label] = std::move(rec);
    // A close that arrived while the creation was on its way closes the window now that it exists.
    if (close_when_built_.erase(label) > 0) gtk_window_close(win);
  }

  // ---- signals

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* rec = static_cast<WindowRec*>(data);
    rec->shell->handle_message(*rec, value, reply);
    // TRUE tells WebKit that the message is taken on, with the reply to follow now or later.
    return TRUE;
  }

  // Stores the reply under a fresh id, parses the text and dispatches the request. Whoever answers
  // needs only the Responder, which knows the id and finds its way back to the main thread.
  void handle_message(WindowRec& rec, JSCValue* value, WebKitScriptMessageReply* reply) {
    std::uint64_t id = next_reply_++;
    if (id == 1) trace_startup("first command received");
    // A message that is not a string leaves text empty and is rejected below as an invalid
    // request.
    GText text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    // Stored before anything can answer: a reject below calls finish_reply at once, and that looks
    // for this entry.
    replies_.emplace(id, std::make_unique<Reply>(reply, value, text ? std::strlen(text.get()) : 0));
    // Weak, so that a responder held by a slow task does not keep the shell alive; an answer that
    // comes after the shell is gone is dropped.
    std::weak_ptr<GtkShell> weak = weak_from_this();
    Responder responder([weak, id](bool ok, std::string text) {
      auto self = weak.lock();
      if (!self) return;
      if (self->on_main_thread())
        self->finish_reply(id, ok, text);
      else
        self->post([self, id, ok, text = std::move(text)] { self->finish_reply(id, ok, text); });
    });

    Result<Envelope> envelope =
        text ? parse_envelope(text.get()) : Result<Envelope>::fail("invalid command request");
    if (!envelope) {
      responder.reject(envelope.error);
      return;
    }
    // Taken from the web view rather than from the message, so a page cannot name another URL as
    // its own.
    const char* page = webkit_web_view_get_uri(rec.view);
    // Key and label must both match this window's record. The request then carries rec.label, not
    // the label from the message.
    bool trusted = envelope.value->key == rec.key && envelope.value->window == rec.label;
    // Behind a shared pointer because the request holds a move-only Responder, while the lambda
    // that captures it has to be copyable for std::function.
    auto request = std::make_shared<CommandRequest>(CommandRequest{envelope.value->cmd,
                                                                   std::move(envelope.value->args), false, rec.label,
                                                                   AppHandle(shared_from_this()),
                                                                   std::move(responder)});
    // What decides access is taken now, as the request arrives, even when a dialog makes it wait.
    auto run = [self = shared_from_this(), request, trusted, page = std::string(page ? page : "")] {
      self->channel_->dispatch(*request, trusted, page);
    };
    // When hold() returns true, the request is not run here.
    if (!modal::hold(run)) run();
  }

  // Sends the answer and drops the stored reply. An id that is no longer stored is ignored, so a
  // message gets one reply at most.
  void finish_reply(std::uint64_t id, bool ok, const std::string& text) {
    auto it = replies_.find(id);
    if (it == replies_.end()) return;
    // text is already JSON and is put in as it stands: a value of 5 becomes {"ok":true,"value":5}.
    // The page receives this as a string.
    std::string envelope = std::string("{\"ok\":") + (ok ? "true,\"value\":" : "false,\"error\":") + text + "}";
    GObjectPtr<JSCValue> value(jsc_value_new_string(it->second->context.get(), envelope.c_str()));
    webkit_script_message_reply_return_value(it->second->reply, value.get());
    if (id == 1) trace_startup("first command answered");
    // Worked out before the erase below, which frees the record that holds request_bytes.
    bool large = text.size() >= kLargeMessage || it->second->request_bytes >= kLargeMessage;
    replies_.erase(it);
    // One timer serves all large answers that fall within its delay.
    if (large && !trim_pending_) {
      trim_pending_ = true;
      // Holds the shell weakly, so a waiting timer does not prolong its life; the trim itself
      // needs no shell.
      auto posted = std::make_unique<Posted>(Posted{[weak = weak_from_this()] {
        malloc_trim(0);
        if (auto self = weak.lock()) self->trim_pending_ = false;
      }});
      g_timeout_add_full(G_PRIORITY_LOW, kTrimDelayMs, &run_posted, posted.release(), &free_posted);
    }
  }

  // Each request of the private scheme is answered by a task on the worker pool (decompressing the larger
  // files there); the response is handed back to the web view on the main thread. The request travels
  // through the worker, but whichever thread drops it last, it is released on the main thread.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (self->asset_requests_++ == 0) trace_startup("first asset request");
    MainThreadRef<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                               self->shared_from_this());
    // The URL is copied because the string belongs to the request. Holding the shell keeps config_
    // and its serve_asset alive while the worker runs.
    self->spawn([self = self->shared_from_this(), held, url = std::string(uri ? uri : "")] {
      auto resp = std::make_shared<AssetResponse>(
          self->config_.serve_asset ? self->config_.serve_asset(url)
                                    : AssetResponse{500, {{"Content-Type", "text/plain"}}, "no assets in this build"});
      // The response travels by shared pointer, so its body is not copied on the way to the main
      // thread.
      self->post([held, resp] { finish_scheme_request(held.get(), *resp); });
    });
  }

  static void finish_scheme_request(WebKitURISchemeRequest* request, const AssetResponse& resp) {
    // g_bytes_new copies the body, so WebKit can go on reading after resp is gone.
    GBytes* bytes = g_bytes_new(resp.body.data(), resp.body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference to the bytes.
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(resp.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(resp.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : resp.headers) {
      // Header names are compared without regard to case. The type is set on the response itself
      // and is also sent among the headers.
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
        webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes ownership of the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  // TRUE means that the decision has been made here; FALSE leaves it to WebKit's default.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* rec = static_cast<WindowRec*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Links leave through the opener; the shell opens no windows for pages.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      std::string_view target = uri ? uri : "";
      bool inside = is_local_origin(target, rec->shell->origin()) || target.rfind("about:", 0) == 0;
      if (!inside) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  // Listeners are dropped at commit, not at start: until then the old document is still in place
  // and its callbacks still work.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* rec = static_cast<WindowRec*>(data);
    // A new document has no callbacks of the old one.
    if (event == WEBKIT_LOAD_COMMITTED) rec->shell->events().drop_window(rec->label);
    if (rec->label == "main") {
      if (event == WEBKIT_LOAD_STARTED) trace_startup("main page load started");
      if (event == WEBKIT_LOAD_COMMITTED) trace_startup("main page load committed");
      if (event == WEBKIT_LOAD_FINISHED) trace_startup("main page load finished");
    }
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* rec = static_cast<WindowRec*>(data);
    // Takes the same route as a close by the user, so the cleanup in forget_window happens once,
    // on destroy.
    gtk_window_close(GTK_WINDOW(rec->window));
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* rec = static_cast<WindowRec*>(data);
    rec->shell->forget_window(std::string(rec->label));  // a copy: the record goes away on the way
  }

  // Takes the label by value because the record that holds the original is erased halfway through.
  void forget_window(std::string label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    WindowRec* rec = it->second.get();
    // These handlers carry rec as their data, so they are disconnected before the record is freed.
    g_signal_handlers_disconnect_by_data(rec->content.get(), rec);
    g_signal_handlers_disconnect_by_data(rec->view, rec);
    webkit_user_content_manager_unregister_script_message_handler(rec->content.get(), kMessageHandler);
    // Done before the emit below, so the closed window is no longer among its listeners.
    events().drop_window(label);
    windows_.erase(it);
    // From here on a new window may take this label.
    release_label(label);
    // The process ends when its last window has closed; the other pages hear that this one went away.
    if (windows_.empty() && loop_) {
      // No page is left to hear the event, so the loop is stopped and the emit is skipped.
      g_main_loop_quit(loop_);
      return;
    }
    emit("window-closed", nlohmann::json{{"label", label}});
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tarnwick-mindmap");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_view), data);
  }

  // WebDriver asks for a browsing context: it drives the main window.
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    auto it = self->windows_.find("main");
    if (it == self->windows_.end() && !self->config_.windows.empty()) {
      const WindowSpec& spec = self->config_.windows.front();
      if (self->reserve_label(spec.label)) self->build_window(spec);
      it = self->windows_.find(spec.label);
    }
    return it == self->windows_.end() ? nullptr : it->second->view;
  }

  RunConfig config_;
  std::unique_ptr<Channel> channel_;
  SetupStep setup_;
  std::thread::id main_thread_;
  // Atomic because post() reads it from any thread while run() changes it on the main one.
  std::atomic<bool> running_{false};
  GMainLoop* loop_ = nullptr;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GdkPixbuf> icon_;
  std::map<std::string, std::unique_ptr<WindowRec>> windows_;  // main thread only
  std::map<std::uint64_t, std::unique_ptr<Reply>> replies_;    // main thread only
  std::set<std::string> close_when_built_;                      // main thread only
  // Starts at 1, which is how the start-up trace recognises the first command.
  std::uint64_t next_reply_ = 1;
  std::uint64_t asset_requests_ = 0;  // main thread only
  bool trim_pending_ = false;         // main thread only
};

// Shares ownership of the shell with the handles it gives out, so a handle may outlive the
// application object.
class GtkApplication final : public Application {
 public:
  explicit GtkApplication(std::shared_ptr<GtkShell> shell) : shell_(std::move(shell)) {}
  AppHandle handle() const override { return AppHandle(shell_); }
  int run() override { return shell_->run(); }

 private:
  std::shared_ptr<GtkShell> shell_;
};

}  // namespace

Result<std::unique_ptr<Application>> build_gtk_application(RunConfig config, std::unique_ptr<Channel> channel,
                                                           SetupStep setup) {
  prefer_cpu_painting_without_gpu();
  trace_startup("opening the display");
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process.
  if (!gtk_init_check(nullptr, nullptr)) return Result<std::unique_ptr<Application>>::fail("failed to initialize GTK: cannot open display");
  trace_startup("display open");
  auto shell = std::make_shared<GtkShell>(std::move(config), std::move(channel), std::move(setup));
  shell->init();
  trace_startup("web context made");
  return Result<std::unique_ptr<Application>>::ok(std::make_unique<GtkApplication>(std::move(shell)));
}

}  // namespace tw::shell::gtk
