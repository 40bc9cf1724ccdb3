// Windows: a GtkWindow holding one WebKitWebView, its loads and navigation
// policy, and the events delivered to its page. The page's messages arrive
// through the script bridge (script_bridge.cpp).

#include "platform/gtk/web_window.hpp"

#include <gdk/gdkx.h>

#include <cstdio>

#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/bridge/navigation_policy.hpp"
#include "platform/gtk/bridge/parked_texts.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/off_main.hpp"

namespace norvu::platform::gtk {
namespace {

// Set on a toplevel while a move of it waits to be told.
constexpr const char* k_move_pending = "norvu-move-pending";

constexpr const char* k_deliver_body =
    "return window.__NORVU_IPC__ && window.__NORVU_IPC__.__deliver(event, payload, parked);";

void ignore_result(GObject* source, GAsyncResult* result, gpointer) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue)
        value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
}

GdkMonitor* primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// The X server's time now. No input of the user's is newer, so a window
// presented with it comes forward where the window manager holds back
// windows that ask with an older time (focus-stealing prevention). GTK's own
// choice is the time of this program's last input, which may be long past.
guint32 current_server_time(::GtkWindow* window) {
    gtk_widget_realize(GTK_WIDGET(window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
    if (surface && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
#endif
    return GDK_CURRENT_TIME;
}

// Launchers put the time of the user's action into the startup id as
// "..._TIME<milliseconds>". Zero when it holds none.
guint32 time_of_startup_id(const std::string& id) {
    auto at = id.rfind("_TIME");
    if (at == std::string::npos) return 0;
    const char* digits = id.c_str() + at + 5;
    if (!g_ascii_isdigit(*digits)) return 0;
    char* end = nullptr;
    guint64 value = g_ascii_strtoull(digits, &end, 10);
    if (*end != '\0' || value > G_MAXUINT32) return 0;
    return static_cast<guint32>(value);
}

}  // namespace

template <class F>
auto WebWindow::on_main(F&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto result = dispatcher_->call([&]() -> R {
        if (!alive()) return fail("the window \"" + label_ + "\" is closed");
        return fn();
    });
    if (!result) return fail("the event loop is not running");
    return std::move(*result);
}

WebWindow::WebWindow(GtkPlatform& platform, std::string label, std::string route)
    : platform_(&platform),
      dispatcher_(platform.dispatcher()),
      label_(std::move(label)),
      route_(std::move(route)),
      parked_(std::make_shared<ParkedTexts>()) {}

WebWindow::~WebWindow() {
    // A window GTK never tore down (its creation stopped half way, or the
    // platform went first) leaves no handler pointing at this object.
    if (content_manager_) g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

Result<std::shared_ptr<WebWindow>> WebWindow::create(GtkPlatform& platform, const WindowSettings& settings,
                                                     WebKitWebView* related) {
    auto window = std::shared_ptr<WebWindow>(new WebWindow(platform, settings.label, settings.route));
    WebWindow* self = window.get();

    // A content manager of its own: whichever handler receives a message
    // names this window, whatever the message claims.
    self->content_manager_.reset(webkit_user_content_manager_new());
    WebKitUserContentManager* manager = self->content_manager_.get();
    NORVU_TRY(self->connect_bridge());
    // Before the first load: an off-site top-frame document never sends its
    // request. Still being compiled: added when ready, see load_app_page.
    if (platform.top_frame_filter_settled()) {
        if (WebKitUserContentFilter* filter = platform.top_frame_filter())
            webkit_user_content_manager_add_filter(manager, filter);
    }

    gboolean automation = platform.options().automation ? TRUE : FALSE;
    GtkWidget* view_widget = related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                               "user-content-manager", manager, "settings",
                                                               platform.web_settings(), "is-controlled-by-automation",
                                                               automation, nullptr))
                                     : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                               platform.web_context(), "user-content-manager", manager,
                                                               "settings", platform.web_settings(),
                                                               "is-controlled-by-automation", automation, nullptr));
    self->view_ = WEBKIT_WEB_VIEW(view_widget);

    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->window_ = GTK_WINDOW(toplevel);
    ::GtkWindow* gwin = self->window_;
    gtk_window_set_application(gwin, platform.application());
    gtk_window_set_title(gwin, settings.title.c_str());

    GdkScreen* screen = gtk_widget_get_screen(toplevel);
    if (settings.transparent && gdk_screen_is_composited(screen)) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(toplevel, visual);
            gtk_widget_set_app_paintable(toplevel, TRUE);
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(self->view_, &clear);
        }
    }

    int width = static_cast<int>(settings.inner_size.width);
    int height = static_cast<int>(settings.inner_size.height);
    gtk_window_set_default_size(gwin, width, height);
    // A window the user cannot resize stays resizable for GTK, held by equal
    // minimum and maximum hints: a non-resizable GTK window takes its child's
    // natural size, and a web view's never shrinks back after it grew.
    self->fixed_size_ = !settings.resizable;
    if (self->fixed_size_) {
        self->pin_size(width, height);
    } else if (settings.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(settings.min_inner_size->width);
        hints.min_height = static_cast<int>(settings.min_inner_size->height);
        gtk_window_set_geometry_hints(gwin, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(gwin, TRUE);
    gtk_window_set_decorated(gwin, settings.decorations);
    gtk_window_set_keep_above(gwin, settings.always_on_top);
    gtk_window_set_skip_taskbar_hint(gwin, settings.skip_taskbar);
    gtk_window_set_skip_pager_hint(gwin, settings.skip_taskbar);
    if (settings.utility) gtk_window_set_type_hint(gwin, GDK_WINDOW_TYPE_HINT_UTILITY);
    if (settings.center) {
        GdkRectangle work{};
        gdk_monitor_get_workarea(primary_monitor(), &work);
        gtk_window_move(gwin, work.x + (work.width - width) / 2, work.y + (work.height - height) / 2);
    } else if (settings.position) {
        gtk_window_move(gwin, static_cast<int>(settings.position->x), static_cast<int>(settings.position->y));
    }
    // The program's windows in the task list carry the menu bar; small helper windows do not.
    bool menu_bar = !settings.utility && !settings.skip_taskbar;
    add_window_content(gwin, view_widget, menu_bar ? gtk_application_get_menubar(platform.application()) : nullptr);
    gtk_widget_show(view_widget);

    g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete_event), self);
    g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), self);
    g_signal_connect(toplevel, "focus-in-event", G_CALLBACK(on_focus_in), self);
    g_signal_connect(toplevel, "focus-out-event", G_CALLBACK(on_focus_out), self);
    g_signal_connect(toplevel, "configure-event", G_CALLBACK(on_configure), self);
    g_signal_connect(toplevel, "window-state-event", G_CALLBACK(on_window_state), self);
    g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), self);
    g_signal_connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), self);
    g_signal_connect(self->view_, "load-failed", G_CALLBACK(on_load_failed), self);
    g_signal_connect(self->view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self);
    // window.close() and a WebDriver close ask the way the close button does.
    g_signal_connect_swapped(self->view_, "close", G_CALLBACK(+[](WebWindow* window) { window->close_requested(); }),
                             self);

    self->show_after_load_ = settings.show_after_load;
    self->load_app_page();
    if (settings.visible) {
        if (self->held_back()) {
            self->pending_ = settings.focused ? Pending::focus : Pending::show;
        } else {
            self->map_now(settings.focused);
        }
    }
    return window;
}

void WebWindow::map_now(bool focused) {
    if (focused) {
        // Mapped with the server's time, then asked to be active: window
        // managers do not give every kind of window the focus on map.
        guint32 now = current_server_time(window_);
        gtk_window_present_with_time(window_, now);
        gtk_window_present_with_time(window_, now);
    } else {
        gtk_window_set_focus_on_map(window_, FALSE);
        gtk_widget_show(GTK_WIDGET(window_));
    }
}

void WebWindow::page_loaded() {
    page_loaded_ = true;
    Pending pending = std::exchange(pending_, Pending::nothing);
    if (pending != Pending::nothing) map_now(pending == Pending::focus);
}

void WebWindow::top_frame_filter_settled(WebKitUserContentFilter* filter) {
    if (!content_manager_) return;
    if (filter) webkit_user_content_manager_add_filter(content_manager_.get(), filter);
    if (std::exchange(waiting_for_filter_, false)) load_app_page();
}

void WebWindow::load_app_page() {
    if (!platform_->top_frame_filter_settled()) {
        waiting_for_filter_ = true;
        return;
    }
    std::string uri = "app://localhost/index.html#" + route_;
    webkit_web_view_load_uri(view_, uri.c_str());
}

// ---- lifetime -----------------------------------------------------------

void WebWindow::close_requested() {
    if (!alive() || closing_) return;
    closing_ = true;
    bool prevent = platform_->window_close_requested(*this);
    closing_ = false;
    if (!prevent) destroy_now();
}

void WebWindow::destroy_now() {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::torn_down() {
    if (!window_) return;
    auto keep = shared_from_this();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    g_signal_handlers_disconnect_by_data(window_, this);
    disconnect_bridge();
    window_ = nullptr;
    view_ = nullptr;
    content_manager_.reset();
    parked_->clear();
    platform_->window_destroyed(*this);
}

gboolean WebWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<WebWindow*>(self)->close_requested();
    return TRUE;  // destroyed by close_requested unless the handler kept it
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) { static_cast<WebWindow*>(self)->torn_down(); }

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    self->platform_->window_focused(*self);
    self->platform_->window_event(*self, WindowEventKind::focused);
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    self->platform_->window_event(*self, WindowEventKind::unfocused);
    return FALSE;
}

gboolean WebWindow::on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    double scale = gtk_widget_get_scale_factor(widget);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(self->window_, &x, &y);
    gtk_window_get_size(self->window_, &width, &height);
    PhysicalPosition position{to_physical(x, scale), to_physical(y, scale)};
    PhysicalSize size{static_cast<uint32_t>(to_physical(width, scale)),
                      static_cast<uint32_t>(to_physical(height, scale))};
    bool resized = size != self->last_size_;
    self->last_size_ = size;
    // A drag sends configure events at the pointer's pace: the move is told
    // once the burst is handled, at most once a frame, with the place reached
    // by then. last_position_ is the place last told.
    if (position != self->last_position_ && !g_object_get_data(G_OBJECT(widget), k_move_pending)) {
        g_object_set_data(G_OBJECT(widget), k_move_pending, GINT_TO_POINTER(1));
        auto report = +[](gpointer data) -> gboolean {
            auto window = static_cast<std::weak_ptr<WebWindow>*>(data)->lock();
            if (!window || !window->alive()) return G_SOURCE_REMOVE;
            g_object_set_data(G_OBJECT(window->window_), k_move_pending, nullptr);
            const auto& handler = window->platform_->handlers().on_window_event;
            auto now = window->outer_position();
            if (!now || *now == window->last_position_ || !handler) return G_SOURCE_REMOVE;
            window->last_position_ = *now;
            WindowEvent event{WindowEventKind::moved};
            event.position = *now;
            handler(*window, event);
            return G_SOURCE_REMOVE;
        };
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, report, new std::weak_ptr<WebWindow>(self->weak_from_this()),
                        [](gpointer data) { delete static_cast<std::weak_ptr<WebWindow>*>(data); });
    }
    if (resized && self->alive()) self->platform_->window_event(*self, WindowEventKind::resized);
    return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<WebWindow*>(self)->state_ = event->new_window_state;
    return FALSE;
}

// ---- navigation ---------------------------------------------------------

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // WebKitGTK does not say here whether the top frame or a sub-frame
            // navigates, so this lets through what a sub-frame may load (our
            // pages, product pages) and the top frame is held to app://localhost
            // at the response and again when a load starts and commits.
            auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const char* target = webkit_navigation_action_get_frame_name(action);
            if (uri && navigation_allowed(uri, target ? std::optional<std::string_view>(target) : std::nullopt))
                return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            bool top = webkit_response_policy_decision_is_main_frame_main_resource(response);
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (uri && (top ? top_frame_response_allowed(uri) : sub_frame_response_allowed(uri))) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default: return FALSE;
    }
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
    // A top-frame load the content rules blocked: the panel stays as it is,
    // no error page replaces it.
    constexpr int k_blocked_by_content_blocker = 104;
    return error && error->domain == WEBKIT_POLICY_ERROR && error->code == k_blocked_by_content_blocker;
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    // Finished also after a failed load: a page that cannot load never holds its window back.
    if (event == WEBKIT_LOAD_FINISHED && !self->page_loaded_) self->page_loaded();
    if (is_app_uri(uri)) return;
    switch (event) {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED: webkit_web_view_stop_loading(view); break;
        case WEBKIT_LOAD_COMMITTED: self->load_app_page(); break;
        default: break;
    }
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto* self = static_cast<WebWindow*>(data);
    std::fprintf(stderr, "[window] %s 的页面进程已终止 (%s)，重新载入\n", self->label_.c_str(),
                 reason == WEBKIT_WEB_PROCESS_CRASHED ? "崩溃" : "超出内存限制");
    // No fresh secret: leave the view dead rather than reuse the old one.
    if (!self->install_bootstrap()) return;
    self->load_app_page();
}

// ---- operations ---------------------------------------------------------

Result<void> WebWindow::show() {
    return on_main([&]() -> Result<void> {
        if (held_back()) {
            if (pending_ == Pending::nothing) pending_ = Pending::show;
            return {};
        }
        gtk_widget_show(GTK_WIDGET(window_));
        return {};
    });
}

Result<void> WebWindow::hide() {
    return on_main([&]() -> Result<void> {
        pending_ = Pending::nothing;
        gtk_widget_hide(GTK_WIDGET(window_));
        platform_->window_hidden(*this);
        return {};
    });
}

Result<void> WebWindow::set_focus() {
    return on_main([&]() -> Result<void> {
        if (held_back()) {
            pending_ = Pending::focus;
            return {};
        }
        gtk_window_present_with_time(window_, current_server_time(window_));
        return {};
    });
}

Result<void> WebWindow::set_focus_for_launch(const std::string& startup_id) {
    return on_main([&]() -> Result<void> {
        if (!startup_id.empty() &&
            g_utf8_validate(startup_id.data(), static_cast<gssize>(startup_id.size()), nullptr)) {
            // Also ends the launcher's startup notification (its busy cursor).
            gtk_window_set_startup_id(window_, startup_id.c_str());
        }
        guint32 launched = time_of_startup_id(startup_id);
        gtk_window_present_with_time(window_, launched ? launched : current_server_time(window_));
        return {};
    });
}

Result<bool> WebWindow::is_visible() {
    return on_main([&]() -> Result<bool> {
        return pending_ != Pending::nothing || gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
    });
}

Result<bool> WebWindow::is_minimized() {
    return on_main([&]() -> Result<bool> { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

Result<void> WebWindow::minimize() {
    return on_main([&]() -> Result<void> {
        gtk_window_iconify(window_);
        return {};
    });
}

Result<void> WebWindow::unminimize() {
    return on_main([&]() -> Result<void> {
        gtk_window_deiconify(window_);
        return {};
    });
}

Result<void> WebWindow::toggle_maximize() {
    return on_main([&]() -> Result<void> {
        if (gtk_window_is_maximized(window_)) {
            gtk_window_unmaximize(window_);
        } else {
            gtk_window_maximize(window_);
        }
        return {};
    });
}

// The page's own title bar: on its mouse-down the window manager takes the
// move from the pointer.
Result<void> WebWindow::start_dragging() {
    return on_main([&]() -> Result<void> {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return fail("no pointer to drag with");
        gint x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
        return {};
    });
}

Result<void> WebWindow::toggle_fullscreen() {
    return on_main([&]() -> Result<void> {
        if (state_ & GDK_WINDOW_STATE_FULLSCREEN) {
            gtk_window_unfullscreen(window_);
        } else {
            gtk_window_fullscreen(window_);
        }
        return {};
    });
}

Result<void> WebWindow::request_close() {
    return on_main([&]() -> Result<void> {
        close_requested();
        return {};
    });
}

Result<void> WebWindow::destroy() {
    return on_main([&]() -> Result<void> {
        destroy_now();
        return {};
    });
}

Result<PhysicalPosition> WebWindow::outer_position() {
    return on_main([&]() -> Result<PhysicalPosition> {
        double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        int x = 0;
        int y = 0;
        gtk_window_get_position(window_, &x, &y);
        return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
    });
}

Result<void> WebWindow::set_position(PhysicalPosition position) {
    return on_main([&]() -> Result<void> {
        double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        gtk_window_move(window_, static_cast<int>(position.x / scale), static_cast<int>(position.y / scale));
        return {};
    });
}

Result<PhysicalSize> WebWindow::inner_size() {
    return on_main([&]() -> Result<PhysicalSize> {
        double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        int width = 0;
        int height = 0;
        gtk_window_get_size(window_, &width, &height);
        return PhysicalSize{static_cast<uint32_t>(to_physical(width, scale)),
                            static_cast<uint32_t>(to_physical(height, scale))};
    });
}

Result<PhysicalSize> WebWindow::outer_size() {
    return on_main([&]() -> Result<PhysicalSize> {
        double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        int width = 0;
        int height = 0;
        if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
            surface && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(surface, &frame);
            width = frame.width;
            height = frame.height;
        } else {
            gtk_window_get_size(window_, &width, &height);
        }
        return PhysicalSize{static_cast<uint32_t>(to_physical(width, scale)),
                            static_cast<uint32_t>(to_physical(height, scale))};
    });
}

Result<void> WebWindow::set_size(LogicalSize size) {
    return on_main([&]() -> Result<void> {
        int width = static_cast<int>(size.width);
        int height = static_cast<int>(size.height);
        gtk_window_set_default_size(window_, width, height);
        if (fixed_size_) pin_size(width, height);
        gtk_window_resize(window_, width, height);
        return {};
    });
}

void WebWindow::pin_size(int width, int height) {
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

Result<double> WebWindow::scale_factor() {
    return on_main(
        [&]() -> Result<double> { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_))); });
}

Result<void> WebWindow::set_always_on_top(bool on_top) {
    return on_main([&]() -> Result<void> {
        gtk_window_set_keep_above(window_, on_top);
        return {};
    });
}

Result<std::optional<Monitor>> WebWindow::current_monitor() {
    return on_main([&]() -> Result<std::optional<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = nullptr;
        if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_))) {
            monitor = gdk_display_get_monitor_at_window(display, surface);  // the one holding most of it
        } else {
            int x = 0;
            int y = 0;
            gtk_window_get_position(window_, &x, &y);
            monitor = gdk_display_get_monitor_at_point(display, x, y);
        }
        if (!monitor) return std::optional<Monitor>();
        int count = gdk_display_get_n_monitors(display);
        int index = 0;
        while (index < count && gdk_display_get_monitor(display, index) != monitor) ++index;
        return std::optional<Monitor>(describe_monitor(monitor, index));
    });
}

Result<void> WebWindow::edit(EditAction action) {
    return on_main([&]() -> Result<void> {
        const char* command = nullptr;
        switch (action) {
            case EditAction::undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
            case EditAction::redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
            case EditAction::cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
            case EditAction::copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
            case EditAction::paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
            case EditAction::select_all: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
        }
        webkit_web_view_execute_editing_command(view_, command);
        return {};
    });
}

// A long payload is read whole to be parked, which the main thread must not
// do; what the main thread emits after it goes the same way, so events keep
// their order. The payload is moved all the way, never copied.
template <class Payload>
Result<void> WebWindow::emit_payload(const std::string& event, Payload payload, std::size_t size) {
    if (dispatcher_->is_main_thread() && (size >= k_park_above || emits_off_main_.load() > 0)) {
        ++emits_off_main_;
        run_off_main([window = weak_from_this(), event, payload = std::move(payload)]() mutable {
            if (auto self = window.lock()) {
                (void)self->deliver(event, std::move(payload));
                --self->emits_off_main_;
            }
        });
        return {};
    }
    return deliver(event, std::move(payload));
}

Result<void> WebWindow::emit(const std::string& event, std::string payload_json) {
    std::size_t size = payload_json.size();
    return emit_payload(event, std::move(payload_json), size);
}

Result<void> WebWindow::emit_with_strings(const std::string& event, JsonWithStrings payload) {
    std::size_t size = 0;
    for (const auto& text : payload.strings) size += text.size();
    return emit_payload(event, std::move(payload), size);
}

// Never on the main thread for a long payload.
Result<void> WebWindow::deliver(const std::string& event, const std::string& payload_json) {
    if (!g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr) ||
        !g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr)) {
        return fail("event name and payload must be UTF-8");
    }
    // A long payload waits here, and the page is sent the stand-in naming it.
    std::optional<std::string> stub = park_large_json(payload_json, *parked_);
    return call_deliver(event, stub ? *stub : payload_json, stub.has_value());
}

// Never on the main thread for a long payload. Its long strings are parked
// as they are; whatever is sent inline is valid UTF-8 by construction.
Result<void> WebWindow::deliver(const std::string& event, JsonWithStrings payload) {
    if (!g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr)) {
        return fail("event name and payload must be UTF-8");
    }
    if (std::optional<std::string> stub = park_strings(payload, *parked_)) return call_deliver(event, *stub, true);
    return deliver(event, joined_json(payload));
}

Result<void> WebWindow::call_deliver(const std::string& event, const std::string& sent, bool parked) {
    // The event travels as arguments of a fixed function body: no script is
    // ever put together from the event's text.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "event", "s", event.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", sent.c_str());
    // A string: the call takes no booleans. Empty means the payload itself.
    g_variant_dict_insert(&arguments, "parked", "s", parked ? "parked" : "");
    g_autoptr(GVariant) packed = g_variant_ref_sink(g_variant_dict_end(&arguments));
    return on_main([&]() -> Result<void> {
        webkit_web_view_call_async_javascript_function(view_, k_deliver_body, -1, packed, nullptr, nullptr, nullptr,
                                                       ignore_result, nullptr);
        return {};
    });
}

}  // namespace norvu::platform::gtk
