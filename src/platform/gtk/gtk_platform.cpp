/*
 * Creates and drives the GTK/WebKitGTK platform. create initializes GTK on X11 and registers a
 * non-unique GtkApplication. The constructor builds the WebKit context and settings, starts
 * compiling the top-frame content filter in the background and installs the actions. run owns the
 * GLib main loop. Calls from other threads go through MainDispatcher::call, which runs the lambda
 * on the main thread and yields nothing once the loop has ended, so each public query turns that
 * case into an error or an empty value. The window list, the last-focused label and the hidden set
 * are touched only on the main thread.
 */
#include "platform/gtk/gtk_platform.hpp"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/gtk/bridge/app_scheme.hpp"
#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/gtk/bridge/mapped_reply.hpp"
#include "platform/gtk/bridge/navigation_policy.hpp"
#include "platform/gtk/download_guard.hpp"
#include "platform/dirs.hpp"
#include "platform/process.hpp"
#include "platform/linux/services.hpp"
#include "platform/linux/xdg_autostart.hpp"

namespace norvu::platform::gtk {

namespace {

// Joins base, identity and "webkit"; g_autofree frees the GLib string after it is copied into the
// returned std::string. For example, "<cache>" and "org.example.app" give
// "<cache>/org.example.app/webkit".
std::string data_folder(const char* base, const std::string& identity) {
    g_autofree gchar* path = g_build_filename(base, identity.c_str(), "webkit", nullptr);
    return path;
}

}  // namespace

// ---- platform -----------------------------------------------------------

Result<std::unique_ptr<Platform>> GtkPlatform::create(const PlatformOptions& options, int& argc, char**& argv) {
    // Before GTK starts threads of its own and before the web engine starts
    // its processes, which take this process's environment.
    tune_memory_allocator();
    // Window placement, key grabs and clipboard polling need X11.
    gdk_set_allowed_backends("x11");
    // gtk_init_check removes the options GTK recognizes from argc/argv, which is why both are
    // taken by reference.
    if (!gtk_init_check(&argc, &argv)) return fail("cannot open an X11 display (is DISPLAY set?)");
    if (!options.application_name.empty()) g_set_application_name(options.application_name.c_str());

    // An invalid identifier, including an empty one, means the application has no ID instead of a
    // failure.
    const char* app_id = g_application_id_is_valid(options.bundle_identifier.c_str())
                             ? options.bundle_identifier.c_str()
                             : nullptr;
    // Non-unique: the application keeps its own single-instance lock.
    GRef<GtkApplication> app(gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE));
    // g_autoptr frees the error on every return path, after its message has been copied into the
    // failure text.
    g_autoptr(GError) error = nullptr;
    // Without a session bus this still succeeds, as a local application.
    if (!g_application_register(G_APPLICATION(app.get()), nullptr, &error)) {
        return fail(std::string("cannot register the application: ") + error->message);
    }
    // The constructor is private, so the object is built with new here and then converted to the
    // base-class pointer.
    auto platform = std::unique_ptr<GtkPlatform>(new GtkPlatform(options, std::move(app)));
    return std::unique_ptr<Platform>(std::move(platform));
}

// options_ is copied in the initializer list before the body runs, so set_up_web_context and the
// filter compilation can already read it.
GtkPlatform::GtkPlatform(const PlatformOptions& options, GRef<GtkApplication> app)
    : dispatcher_(std::make_shared<MainDispatcher>()), options_(options), app_(std::move(app)) {
    set_up_web_context();
    compile_top_frame_filter();
    install_actions();
}

namespace {

// Every top-frame document is blocked except our own pages; sub-frames
// (embedded product pages) are untouched. WebKit ignores an unknown trigger
// key silently, so the spelling here is tested end to end.
constexpr const char* k_top_frame_rules =
    R"([{"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["top-frame"]},)"
    R"("action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^app://localhost/","resource-type":["document"],"load-context":["top-frame"]},)"
    R"("action":{"type":"ignore-previous-rules"}}])";

}  // namespace

void GtkPlatform::compile_top_frame_filter() {
    // Without a bundle identifier the store goes under the temp folder, keyed by process ID (pid
    // 4242 gives "<tmp>/norvu-filters-4242"). Otherwise it sits under the user cache folder beside
    // the web cache, as "<cache>/org.example.app/webkit/content-filters".
    std::string base = options_.bundle_identifier.empty()
                           ? std::string(g_get_tmp_dir()) + "/norvu-filters-" + std::to_string(getpid())
                           : data_folder(g_get_user_cache_dir(), options_.bundle_identifier);
    g_autofree gchar* folder = g_build_filename(base.c_str(), "content-filters", nullptr);
    g_autoptr(WebKitUserContentFilterStore) store = webkit_user_content_filter_store_new(folder);
    // g_bytes_new_static does not copy, which works here because the rules are a constant with
    // static storage that outlives the asynchronous save.
    g_autoptr(GBytes) source = g_bytes_new_static(k_top_frame_rules, std::strlen(k_top_frame_rules));
    // Compiled while the loop starts; a page that would load before it is
    // ready waits for it (WebWindow::load_app_page). Nothing here waits, so
    // an automation request that arrives meanwhile is served by the loop.
    filter_cancel_.reset(g_cancellable_new());
    webkit_user_content_filter_store_save(
        store, "top-frame", source, filter_cancel_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            g_autoptr(GError) error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
            // g_error_matches is false for a null error, so a successful compile goes on.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            auto* self = static_cast<GtkPlatform*>(data);
            if (!filter) std::fprintf(stderr, "[window] 无法编译顶层导航规则: %s\n", error ? error->message : "?");
            // A failed compile still counts as settled, with a null filter, so nothing keeps
            // waiting for it.
            self->top_frame_filter_.reset(filter);
            self->top_frame_filter_settled_ = true;
            // Each window existing now is told the outcome, which is null when compilation failed.
            for (const auto& window : self->windows_) window->top_frame_filter_settled(filter);
        },
        this);
}

void GtkPlatform::set_up_web_context() {
    // With an identifier, web data, cache and cookies persist in per-identity folders. Without
    // one, the default context is used and no cookie file is set.
    if (!options_.bundle_identifier.empty()) {
        std::string data = data_folder(g_get_user_data_dir(), options_.bundle_identifier);
        std::string cache = data_folder(g_get_user_cache_dir(), options_.bundle_identifier);
        // The local reference is dropped at scope exit; the context keeps the manager it was built
        // with.
        g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_.reset(webkit_web_context_new_with_website_data_manager(manager));
        g_autofree gchar* cookies = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    } else {
        context_.reset(webkit_web_context_new());
    }
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    // Secure: the page is a secure context (asynchronous clipboard and such).
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    // AppScheme receives this platform; the destructor calls detach on it before the members are
    // destroyed.
    scheme_ = std::make_shared<AppScheme>(*this);
    scheme_->register_on(context_.get());
    use_web_extensions(context_.get());
    refuse_downloads(context_.get());

    settings_.reset(webkit_settings_new());
    // There is no GPU under Xvfb and the pages gain nothing from one.
    webkit_settings_set_hardware_acceleration_policy(settings_.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        // The handler receives `this` as its data, which is how the destructor's
        // disconnect_by_data finds it.
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

GtkPlatform::~GtkPlatform() {
    // A compilation still running answers to nobody.
    if (filter_cancel_) g_cancellable_cancel(filter_cancel_.get());
    // Nothing of the application may run from here on.
    handlers_ = Handlers{};
    if (scheme_) scheme_->detach();
    // Iterates over a copy because window_destroyed erases entries from windows_.
    auto remaining = windows_;
    for (auto& window : remaining) window->destroy_now();
    windows_.clear();
    if (about_dialog_) gtk_widget_destroy(about_dialog_);
    if (automation_session_) {
        g_signal_handlers_disconnect_by_data(automation_session_, this);
        // Unregisters the weak pointer so GLib does not write into this member after the object is
        // gone.
        g_object_remove_weak_pointer(G_OBJECT(automation_session_), reinterpret_cast<gpointer*>(&automation_session_));
    }
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
    for (const char* name :
         {"quit", "close-window", "minimize", "zoom", "fullscreen", "undo", "redo", "cut", "copy", "paste",
          "select-all", "hide", "show-all", "bring-all-to-front", "hide-others", "about", "menu-item"}) {
        // Removes each named action from the application's action map.
        g_action_map_remove_action(G_ACTION_MAP(app_.get()), name);
    }
}

int GtkPlatform::run(Handlers handlers) {
    // Refuses a second run: loop_ is set by the first run and is never reset.
    if (!is_main_thread() || loop_) {
        std::fprintf(stderr, "the event loop must run once, on the thread that created the platform\n");
        return 1;
    }
    // Nothing the application throws crosses back into GLib.
    handlers_ = guard_handlers(std::move(handlers));
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    // Started before the loop runs, so tasks posted earlier wait in the queue and run once the
    // loop dispatches them.
    dispatcher_->start();

    bool setup_failed = false;
    // Start lives in this stack frame. If the loop quits before the idle callback fires,
    // start.source is still nonzero and the source is removed after the loop, so the callback
    // never sees a dead frame.
    struct Start {
        GtkPlatform* self;
        bool* setup_failed;
        guint source = 0;
    } start{this, &setup_failed};
    // G_PRIORITY_HIGH makes setup run ahead of normal-priority events once the loop starts.
    start.source = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto& start = *static_cast<Start*>(data);
            // Zeroed first because returning G_SOURCE_REMOVE already removes the source, so the
            // g_source_remove after the loop must be skipped.
            start.source = 0;
            GtkPlatform& self = *start.self;
            if (self.handlers_.on_setup) {
                Result<void> setup = self.handlers_.on_setup();
                if (!setup) {
                    std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
                    *start.setup_failed = true;
                    // Setting exiting_ makes later exit requests no-ops. In this case run returns
                    // 101 and emits no exit event.
                    self.exiting_ = true;
                    self.exit_code_ = 101;
                    g_main_loop_quit(self.loop_.get());
                    return G_SOURCE_REMOVE;
                }
            }
            if (self.handlers_.on_run_event) self.handlers_.on_run_event(RunEvent{RunEventKind::ready});
            return G_SOURCE_REMOVE;
        },
        &start, nullptr);

    g_main_loop_run(loop_.get());
    if (start.source) g_source_remove(start.source);
    // After this, tasks still queued are destroyed unrun and new posts are dropped, even though
    // the exit event below still runs on the main thread.
    dispatcher_->finish();
    if (!setup_failed && handlers_.on_run_event) handlers_.on_run_event(RunEvent{RunEventKind::exit});
    return exit_code_;
}

bool GtkPlatform::request_exit(int code) {
    // Refused unless the dispatcher is running. Otherwise the exit is queued, so this works from
    // any thread.
    if (!dispatcher_->running()) return false;
    post_to_main([this, code] { exit_on_main(code); });
    return true;
}

void GtkPlatform::exit_on_main(int code) {
    // Only the first request counts: request_exit(3) followed by request_exit(5) exits with 3.
    if (exiting_ || !loop_) return;
    exiting_ = true;
    exit_code_ = code;
    // exit_requested is emitted while the loop is still alive, before the quit.
    if (handlers_.on_run_event) handlers_.on_run_event(RunEvent{RunEventKind::exit_requested});
    g_main_loop_quit(loop_.get());
}

void GtkPlatform::set_asset_handler(AssetHandler handler) { scheme_->set_handler(std::move(handler)); }

Result<std::shared_ptr<Window>> GtkPlatform::create_window(const WindowSettings& settings) {
    auto made = dispatcher_->call([&]() -> Result<std::shared_ptr<Window>> {
        // Label checks run on the main thread, so two concurrent create_window calls with the same
        // label cannot both pass.
        if (settings.label.empty()) return fail("a window needs a label");
        if (find_window(settings.label)) return fail("a window labelled \"" + settings.label + "\" already exists");
        WebKitWebView* related = nullptr;
        if (settings.related_to) {
            auto other = find_window(*settings.related_to);
            if (!other) return fail("no window labelled \"" + *settings.related_to + "\" to share a web process with");
            // The new window is created with the other window's view so the two share a web
            // process.
            related = other->web_view();
        }
        auto window = NORVU_TRY(WebWindow::create(*this, settings, related));
        windows_.push_back(window);
        return std::shared_ptr<Window>(window);
    });
    // An empty optional means the dispatcher dropped the task.
    if (!made) return fail("the event loop is not running");
    return std::move(*made);
}

std::shared_ptr<WebWindow> GtkPlatform::find_window(const std::string& label) const {
    // Linear search, oldest first. Labels are unique, so at most one window matches.
    for (const auto& window : windows_) {
        if (window->label() == label) return window;
    }
    return nullptr;
}

std::shared_ptr<Window> GtkPlatform::get_window(const std::string& label) {
    auto found = dispatcher_->call([&] { return std::shared_ptr<Window>(find_window(label)); });
    // Gives nullptr both for an unknown label and when the loop has ended.
    return found ? *found : nullptr;
}

std::vector<std::shared_ptr<Window>> GtkPlatform::windows() {
    auto all = dispatcher_->call(
        [&] { return std::vector<std::shared_ptr<Window>>(windows_.begin(), windows_.end()); });
    return all ? std::move(*all) : std::vector<std::shared_ptr<Window>>{};
}

void GtkPlatform::window_event(WebWindow& window, WindowEventKind kind) {
    if (!handlers_.on_window_event) return;
    WindowEvent event{kind};
    handlers_.on_window_event(window, event);
}

bool GtkPlatform::window_close_requested(WebWindow& window) {
    if (!handlers_.on_window_event) return false;
    WindowEvent event{WindowEventKind::close_requested};
    handlers_.on_window_event(window, event);
    // prevent_close is whatever the handler set; with no handler the close goes ahead.
    return event.prevent_close;
}

// Only the label is kept, so focused_window looks the window up again and never returns a
// destroyed one.
void GtkPlatform::window_focused(WebWindow& window) { last_focused_ = window.label(); }

void GtkPlatform::window_destroyed(WebWindow& window) {
    // Holds the window alive, because erasing it from windows_ may drop its last reference while
    // `window` is still used below.
    auto keep = window.shared_from_this();
    std::erase_if(windows_, [&](const auto& entry) { return entry.get() == &window; });
    if (last_focused_ == window.label()) last_focused_.clear();
    // Forgotten, so "show all" does not look for a window that no longer exists.
    hidden_with_program_.erase(window.label());
    window_event(window, WindowEventKind::destroyed);
}

std::shared_ptr<WebWindow> GtkPlatform::focused_window() const {
    if (last_focused_.empty()) return nullptr;
    return find_window(last_focused_);
}

std::vector<Monitor> GtkPlatform::monitors() {
    auto all = dispatcher_->call([] {
        std::vector<Monitor> found;
        GdkDisplay* display = gdk_display_get_default();
        int count = gdk_display_get_n_monitors(display);
        for (int index = 0; index < count; ++index) {
            found.push_back(describe_monitor(gdk_display_get_monitor(display, index), index));
        }
        return found;
    });
    return all ? std::move(*all) : std::vector<Monitor>{};
}

Result<PhysicalPosition> GtkPlatform::cursor_position() {
    auto position = dispatcher_->call([]() -> Result<PhysicalPosition> {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        if (!pointer) return fail("no pointer device");
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
        // Scale of the monitor under the pointer, or 1.0 if none. For example, logical (100, 50)
        // at scale 2 becomes (200, 100).
        double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1.0;
        return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
    });
    if (!position) return fail("the event loop is not running");
    return *position;
}

Result<std::optional<std::string>> GtkPlatform::read_clipboard_text() {
    auto text = dispatcher_->call([] {
        // gtk_clipboard_wait_for_text blocks by running the main loop until the clipboard owner
        // answers; it returns null when there is no text, which becomes nullopt.
        g_autofree gchar* raw = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::optional<std::string> found;
        if (raw) found = std::string(raw);
        return found;
    });
    if (!text) return fail("the event loop is not running");
    return *text;
}

Result<std::unique_ptr<Platform>> create_platform(const PlatformOptions& options, int& argc, char**& argv) {
    // The platform factory for this backend.
    return GtkPlatform::create(options, argc, argv);
}

std::shared_ptr<Keychain> GtkPlatform::keychain(const std::string& service) {
    return linux::secret_service_keychain(service);
}

std::shared_ptr<Autostart> GtkPlatform::autostart(const AutostartOptions& options) {
    return linux::xdg_autostart(options);
}

Result<std::string> GtkPlatform::download_folder() { return download_dir(); }

Result<std::shared_ptr<HttpClient>> GtkPlatform::http_client(const HttpClientOptions& options) {
    return linux::curl_client(options);
}

}  // namespace norvu::platform::gtk
