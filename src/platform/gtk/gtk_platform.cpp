#include "platform/gtk/gtk_platform.hpp"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/gtk/bridge_protocol.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/linux/services.hpp"

namespace norvu::platform::gtk {

// ---- main-thread queue ----------------------------------------------------

void MainDispatcher::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::ended) {
            queue_.push_back(std::move(task));
            // One idle source per task: a nested loop (a modal dialog) keeps
            // running later tasks while an earlier one waits in it.
            // A weak reference: an idle left over after the platform is gone
            // finds nothing to run.
            g_idle_add_full(G_PRIORITY_DEFAULT, run_one, new std::weak_ptr<MainDispatcher>(weak_from_this()), forget);
            return;
        }
    }
    // The loop has ended: `task` is destroyed unrun as it leaves scope.
}

void MainDispatcher::forget(gpointer data) { delete static_cast<std::weak_ptr<MainDispatcher>*>(data); }

gboolean MainDispatcher::run_one(gpointer data) {
    std::shared_ptr<MainDispatcher> self = static_cast<std::weak_ptr<MainDispatcher>*>(data)->lock();
    if (!self) return G_SOURCE_REMOVE;
    std::function<void()> task;
    {
        std::lock_guard lock(self->mutex_);
        if (self->queue_.empty()) return G_SOURCE_REMOVE;
        task = std::move(self->queue_.front());
        self->queue_.pop_front();
    }
    task();
    return G_SOURCE_REMOVE;
}

void MainDispatcher::start() {
    std::lock_guard lock(mutex_);
    state_ = State::running;
    running_ = true;
}

void MainDispatcher::finish() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        state_ = State::ended;
        running_ = false;
        dropped.swap(queue_);
    }
    // Destroyed here, on the main thread; leftover idle sources find an
    // empty queue.
}

void MainDispatcher::wait_for(std::function<void()> task) {
    post_and_wait([this](std::function<void()> posted) { post(std::move(posted)); }, task);
}

// ---- helpers ------------------------------------------------------------

bool is_app_uri(const char* uri) { return uri && is_app_address(uri); }

void finish_with_body(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
                      std::string body) {
    auto* owned = new std::string(std::move(body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse)
        answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(answer, status, nullptr);
    webkit_uri_scheme_response_set_content_type(answer, content_type.c_str());
    // The response takes the headers over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(k_app_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
}

Monitor describe_monitor(GdkMonitor* monitor, int index) {
    GdkRectangle bounds{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work);
    double scale = gdk_monitor_get_scale_factor(monitor);
    Monitor described;
    const char* model = gdk_monitor_get_model(monitor);
    described.name = model && *model ? model : "monitor-" + std::to_string(index);
    described.position = {to_physical(bounds.x, scale), to_physical(bounds.y, scale)};
    described.size = {static_cast<uint32_t>(to_physical(bounds.width, scale)),
                      static_cast<uint32_t>(to_physical(bounds.height, scale))};
    described.work_position = {to_physical(work.x, scale), to_physical(work.y, scale)};
    described.work_size = {static_cast<uint32_t>(to_physical(work.width, scale)),
                           static_cast<uint32_t>(to_physical(work.height, scale))};
    described.scale_factor = scale;
    return described;
}

namespace {

// The asset handler, shared with the URI-scheme callback so a request that
// arrives late never reaches a destroyed platform.
struct AssetSource {
    std::mutex mutex;
    AssetHandler handler;
    GtkPlatform* platform = nullptr;  // for the bridge's binary endpoint
};

void finish_with_error(WebKitURISchemeRequest* request, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& source = **static_cast<std::shared_ptr<AssetSource>*>(data);
    // Kept encoded: the lookup decodes the path itself, exactly once.
    auto encoded = app_request_path(webkit_uri_scheme_request_get_uri(request));
    if (!encoded) return finish_with_error(request, "unknown host");
    std::string_view rest = *encoded;
    if (rest.starts_with('/')) rest.remove_prefix(1);
    std::string path = rest.empty() ? std::string("index.html") : std::string(rest);

    AssetHandler handler;
    GtkPlatform* platform = nullptr;
    {
        std::lock_guard lock(source.mutex);
        handler = source.handler;
        platform = source.platform;
    }
    if (path == k_ipc_path) {
        if (!platform) return finish_with_error(request, "no bridge");
        return platform->serve_ipc_post(request);
    }
    AssetResponse response{"text/plain", "not found", 404};
    if (handler) {
        try {
            response = handler(path);
        } catch (...) {
            response = AssetResponse{"text/plain", "asset handler failed", 500};
        }
    }
    finish_with_body(request, static_cast<guint>(response.status), response.mime_type, std::move(response.body));
}

void delete_asset_source(gpointer data) { delete static_cast<std::shared_ptr<AssetSource>*>(data); }

std::shared_ptr<AssetSource>& asset_source() {
    // One web context per program, hence one scheme registration.
    static auto source = std::make_shared<AssetSource>();
    return source;
}

std::string data_folder(const char* base, const std::string& identity) {
    gchar* path = g_build_filename(base, identity.c_str(), "webkit", nullptr);
    std::string folder = path;
    g_free(path);
    return folder;
}

}  // namespace

// ---- platform -----------------------------------------------------------

Result<std::unique_ptr<Platform>> GtkPlatform::create(const PlatformOptions& options, int& argc, char**& argv) {
    // Window placement, key grabs and clipboard polling need X11.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) return fail("cannot open an X11 display (is DISPLAY set?)");
    if (!options.application_name.empty()) g_set_application_name(options.application_name.c_str());

    const char* app_id = g_application_id_is_valid(options.bundle_identifier.c_str())
                             ? options.bundle_identifier.c_str()
                             : nullptr;
    // Non-unique: the application keeps its own single-instance lock.
    GtkApplication* app = gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    // Without a session bus this still succeeds, as a local application.
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
        std::string text = std::string("cannot register the application: ") + error->message;
        g_error_free(error);
        g_object_unref(app);
        return fail(text);
    }
    auto platform = std::unique_ptr<GtkPlatform>(new GtkPlatform(options, app));
    return std::unique_ptr<Platform>(std::move(platform));
}

GtkPlatform::GtkPlatform(const PlatformOptions& options, GtkApplication* app)
    : dispatcher_(std::make_shared<MainDispatcher>()), options_(options), app_(app) {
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
    std::string base = options_.bundle_identifier.empty()
                           ? std::string(g_get_tmp_dir()) + "/norvu-filters-" + std::to_string(getpid())
                           : data_folder(g_get_user_cache_dir(), options_.bundle_identifier);
    g_autofree gchar* folder = g_build_filename(base.c_str(), "content-filters", nullptr);
    g_autoptr(WebKitUserContentFilterStore) store = webkit_user_content_filter_store_new(folder);
    g_autoptr(GBytes) source = g_bytes_new_static(k_top_frame_rules, std::strlen(k_top_frame_rules));
    // Compiled while the loop starts; a page that would load before it is
    // ready waits for it (WebWindow::load_app_page). Nothing here waits, so
    // an automation request that arrives meanwhile is served by the loop.
    filter_cancel_.reset(g_cancellable_new());
    webkit_user_content_filter_store_save(
        store, "top-frame", source, filter_cancel_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return;
            }
            auto* self = static_cast<GtkPlatform*>(data);
            if (!filter) {
                std::fprintf(stderr, "[window] 无法编译顶层导航规则: %s\n", error ? error->message : "?");
                g_clear_error(&error);
            }
            self->top_frame_filter_.reset(filter);
            self->top_frame_filter_settled_ = true;
            for (const auto& window : self->windows_) window->top_frame_filter_settled(filter);
        },
        this);
}

void GtkPlatform::set_up_web_context() {
    if (!options_.bundle_identifier.empty()) {
        std::string data = data_folder(g_get_user_data_dir(), options_.bundle_identifier);
        std::string cache = data_folder(g_get_user_cache_dir(), options_.bundle_identifier);
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_.reset(webkit_web_context_new_with_website_data_manager(manager));
        gchar* cookies = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        g_free(cookies);
        g_object_unref(manager);
    } else {
        context_.reset(webkit_web_context_new());
    }
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    // Secure: the page is a secure context (asynchronous clipboard and such).
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_web_context_register_uri_scheme(context_.get(), "app", serve_app_request,
                                           new std::shared_ptr<AssetSource>(asset_source()), delete_asset_source);
    {
        std::lock_guard lock(asset_source()->mutex);
        asset_source()->platform = this;
    }

    settings_.reset(webkit_settings_new());
    // There is no GPU under Xvfb and the pages gain nothing from one.
    webkit_settings_set_hardware_acceleration_policy(settings_.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

GtkPlatform::~GtkPlatform() {
    // A compilation still running answers to nobody.
    if (filter_cancel_) g_cancellable_cancel(filter_cancel_.get());
    // Nothing of the application may run from here on.
    handlers_ = Handlers{};
    {
        std::lock_guard lock(asset_source()->mutex);
        if (asset_source()->platform == this) asset_source()->platform = nullptr;
    }
    auto remaining = windows_;
    for (auto& window : remaining) window->destroy_now();
    windows_.clear();
    if (about_dialog_) gtk_widget_destroy(about_dialog_);
    if (automation_session_) {
        g_signal_handlers_disconnect_by_data(automation_session_, this);
        g_object_remove_weak_pointer(G_OBJECT(automation_session_), reinterpret_cast<gpointer*>(&automation_session_));
    }
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
    for (const char* name :
         {"quit", "close-window", "minimize", "zoom", "fullscreen", "undo", "redo", "cut", "copy", "paste",
          "select-all", "hide", "show-all", "bring-all-to-front", "hide-others", "about", "menu-item"}) {
        g_action_map_remove_action(G_ACTION_MAP(app_.get()), name);
    }
}

int GtkPlatform::run(Handlers handlers) {
    if (!is_main_thread() || loop_) {
        std::fprintf(stderr, "the event loop must run once, on the thread that created the platform\n");
        return 1;
    }
    handlers_ = std::move(handlers);
    loop_ = g_main_loop_new(nullptr, FALSE);
    dispatcher_->start();

    bool setup_failed = false;
    struct Start {
        GtkPlatform* self;
        bool* setup_failed;
        guint source = 0;
    } start{this, &setup_failed};
    start.source = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto& start = *static_cast<Start*>(data);
            start.source = 0;
            GtkPlatform& self = *start.self;
            if (self.handlers_.on_setup) {
                Result<void> setup = self.handlers_.on_setup();
                if (!setup) {
                    std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
                    *start.setup_failed = true;
                    self.exiting_ = true;
                    self.exit_code_ = 101;
                    g_main_loop_quit(self.loop_);
                    return G_SOURCE_REMOVE;
                }
            }
            if (self.handlers_.on_run_event) self.handlers_.on_run_event(RunEvent{RunEventKind::ready});
            return G_SOURCE_REMOVE;
        },
        &start, nullptr);

    g_main_loop_run(loop_);
    if (start.source) g_source_remove(start.source);
    dispatcher_->finish();
    if (!setup_failed && handlers_.on_run_event) handlers_.on_run_event(RunEvent{RunEventKind::exit});
    return exit_code_;
}

bool GtkPlatform::request_exit(int code) {
    if (!dispatcher_->running()) return false;
    post_to_main([this, code] { exit_on_main(code); });
    return true;
}

void GtkPlatform::exit_on_main(int code) {
    if (exiting_ || !loop_) return;
    exiting_ = true;
    exit_code_ = code;
    if (handlers_.on_run_event) handlers_.on_run_event(RunEvent{RunEventKind::exit_requested});
    g_main_loop_quit(loop_);
}

void GtkPlatform::set_asset_handler(AssetHandler handler) {
    auto& source = *asset_source();
    std::lock_guard lock(source.mutex);
    source.handler = std::move(handler);
}

Result<std::shared_ptr<Window>> GtkPlatform::create_window(const WindowSettings& settings) {
    auto made = dispatcher_->call([&]() -> Result<std::shared_ptr<Window>> {
        if (settings.label.empty()) return fail("a window needs a label");
        if (find_window(settings.label)) return fail("a window labelled \"" + settings.label + "\" already exists");
        WebKitWebView* related = nullptr;
        if (settings.related_to) {
            auto other = find_window(*settings.related_to);
            if (!other) return fail("no window labelled \"" + *settings.related_to + "\" to share a web process with");
            related = other->web_view();
        }
        auto window = WebWindow::create(*this, settings, related);
        if (!window) return fail(window.error());
        windows_.push_back(*window);
        return std::shared_ptr<Window>(*window);
    });
    if (!made) return fail("the event loop is not running");
    return std::move(*made);
}

std::shared_ptr<WebWindow> GtkPlatform::find_window(const std::string& label) const {
    for (const auto& window : windows_) {
        if (window->label() == label) return window;
    }
    return nullptr;
}

std::shared_ptr<Window> GtkPlatform::get_window(const std::string& label) {
    auto found = dispatcher_->call([&] { return std::shared_ptr<Window>(find_window(label)); });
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
    return event.prevent_close;
}

void GtkPlatform::window_focused(WebWindow& window) { last_focused_ = window.label(); }

void GtkPlatform::window_destroyed(WebWindow& window) {
    auto keep = window.shared_from_this();
    std::erase_if(windows_, [&](const auto& entry) { return entry.get() == &window; });
    if (last_focused_ == window.label()) last_focused_.clear();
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
        double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1.0;
        return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
    });
    if (!position) return fail("the event loop is not running");
    return *position;
}

Result<std::optional<std::string>> GtkPlatform::read_clipboard_text() {
    auto text = dispatcher_->call([] {
        gchar* raw = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::optional<std::string> found;
        if (raw) found = std::string(raw);
        g_free(raw);
        return found;
    });
    if (!text) return fail("the event loop is not running");
    return *text;
}

// ---- automation (test builds) ------------------------------------------

void GtkPlatform::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->options_.application_name.c_str());
    guint64 parts[3] = {0, 0, 0};
    const char* cursor = self->options_.application_version.c_str();
    for (int index = 0; index < 3 && *cursor; ++index) {
        char* end = nullptr;
        parts[index] = g_ascii_strtoull(cursor, &end, 10);
        if (end == cursor) break;
        cursor = *end == '.' ? end + 1 : end;
    }
    webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
    // WebKit runs one session at a time.
    if (self->automation_session_) {
        g_signal_handlers_disconnect_by_data(self->automation_session_, self);
        g_object_remove_weak_pointer(G_OBJECT(self->automation_session_),
                                     reinterpret_cast<gpointer*>(&self->automation_session_));
    }
    self->automation_session_ = session;
    g_object_add_weak_pointer(G_OBJECT(session), reinterpret_cast<gpointer*>(&self->automation_session_));
}

WebKitWebView* GtkPlatform::on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkPlatform*>(data)->automation_web_view();
}

WebKitWebView* GtkPlatform::automation_web_view() {
    // The session drives the program's own windows: it gets the main panel
    // (the oldest window), waiting for the set-up step to make it if needed.
    auto oldest = [this]() -> WebKitWebView* {
        for (const auto& window : windows_) {
            if (window->alive()) return window->web_view();
        }
        return nullptr;
    };
    if (WebKitWebView* view = oldest()) return view;
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    guint tick = g_timeout_add(
        100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    WebKitWebView* view = nullptr;
    while (!(view = oldest()) && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return view;
}

Result<std::unique_ptr<Platform>> create_platform(const PlatformOptions& options, int& argc, char**& argv) {
    return GtkPlatform::create(options, argc, argv);
}

std::shared_ptr<Keychain> GtkPlatform::keychain(const std::string& service) {
    return linux::secret_service_keychain(service);
}

Result<std::shared_ptr<HttpClient>> GtkPlatform::http_client(const HttpClientOptions& options) {
    return linux::curl_client(options);
}

}  // namespace norvu::platform::gtk
