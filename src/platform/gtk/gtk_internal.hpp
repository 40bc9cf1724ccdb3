#pragma once

// Shared by the backend's translation units (and only them): the main
// thread's queue and the platform class on GTK/WebKitGTK (the window is in
// web_window.hpp). Everything here runs on the main
// thread unless it says otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/desktop_facilities.hpp"
#include "platform/gtk/gref.hpp"
#include "platform/platform.hpp"

namespace norvu::platform::gtk {

// The main thread's task queue. Shared by everything that may outlive the
// platform (responders, windows held by the application), so a late post
// finds a live queue that simply drops the task.
class MainDispatcher : public std::enable_shared_from_this<MainDispatcher> {
public:
    MainDispatcher() : main_thread_(std::this_thread::get_id()) {}

    bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }
    // Any thread. Before the loop starts tasks wait; after it ended they are
    // destroyed unrun (on the caller's thread).
    void post(std::function<void()> task);
    void start();
    // Main thread: stops accepting and destroys what is still queued.
    void finish();
    bool running() const { return running_.load(); }

    // Runs `fn` on the main thread and waits. None when the task was dropped.
    template <class F>
    auto call(F&& fn) -> std::optional<decltype(fn())> {
        using R = decltype(fn());
        if (is_main_thread()) return std::optional<R>(fn());
        std::optional<R> result;
        wait_for(std::function<void()>([&] { result.emplace(fn()); }));
        return result;
    }

private:
    void wait_for(std::function<void()> task);
    static gboolean run_one(gpointer data);
    static void forget(gpointer data);

    enum class State { before, running, ended };
    const std::thread::id main_thread_;
    std::mutex mutex_;
    State state_ = State::before;
    std::atomic<bool> running_{false};
    std::deque<std::function<void()>> queue_;
};

// Holds a WebKit/JSC object that must only be released on the main thread.
// Released elsewhere (a task dropped after the loop ended) it is leaked on
// purpose: the process is ending and a wrong-thread unref is worse.
template <class T, void (*Unref)(T*)>
class MainThreadRef {
public:
    MainThreadRef(T* adopted, std::shared_ptr<MainDispatcher> dispatcher)
        : object_(adopted), dispatcher_(std::move(dispatcher)) {}
    MainThreadRef(const MainThreadRef&) = delete;
    MainThreadRef& operator=(const MainThreadRef&) = delete;
    ~MainThreadRef() {
        if (object_ && dispatcher_->is_main_thread()) Unref(object_);
    }
    T* get() const { return object_; }

private:
    T* object_;
    std::shared_ptr<MainDispatcher> dispatcher_;
};

class AppScheme;
class WebWindow;

class GtkPlatform final : public Platform {
public:
    static Result<std::unique_ptr<Platform>> create(const PlatformOptions& options, int& argc, char**& argv);
    ~GtkPlatform() override;

    int run(Handlers handlers) override;
    bool request_exit(int code) override;
    bool is_main_thread() const override { return dispatcher_->is_main_thread(); }
    void post_to_main(std::function<void()> task) override { dispatcher_->post(std::move(task)); }
    void set_asset_handler(AssetHandler handler) override;
    Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings) override;
    std::shared_ptr<Window> get_window(const std::string& label) override;
    std::vector<std::shared_ptr<Window>> windows() override;
    Result<void> set_menu_bar(const MenuBar& menu) override;
    void show_alert(const Alert& alert) override;
    std::vector<Monitor> monitors() override;
    Result<PhysicalPosition> cursor_position() override;
    Result<std::optional<std::string>> read_clipboard_text() override;
    Result<std::unique_ptr<ClipboardConnection>> open_clipboard() override;
    std::optional<Monitor> primary_monitor() override;
    FolderPicker* folder_picker() override;
    FileManager* file_manager() override;
    Hotkeys* hotkeys() override;
    Trays* trays() override;
    std::shared_ptr<Keychain> keychain(const std::string& service) override;
    Result<std::shared_ptr<HttpClient>> http_client(const HttpClientOptions& options) override;
    std::shared_ptr<Autostart> autostart(const AutostartOptions& options) override;
    Result<std::string> download_folder() override;

    // Main thread, for the windows and menus.
    const std::shared_ptr<MainDispatcher>& dispatcher() const { return dispatcher_; }
    const PlatformOptions& options() const { return options_; }
    const Handlers& handlers() const { return handlers_; }
    WebKitWebContext* web_context() const { return context_.get(); }
    WebKitSettings* web_settings() const { return settings_.get(); }
    // The content rule list that keeps the top frame on app://localhost
    // before any request leaves. Settled once compiled, or once WebKit could
    // not compile it (none then; the response-time refusal still holds).
    bool top_frame_filter_settled() const { return top_frame_filter_settled_; }
    WebKitUserContentFilter* top_frame_filter() const { return top_frame_filter_.get(); }
    GtkApplication* application() const { return app_.get(); }
    void window_event(WebWindow& window, WindowEventKind kind);
    bool window_close_requested(WebWindow& window);
    void window_focused(WebWindow& window);
    void window_destroyed(WebWindow& window);
    // Hidden by any road: "show all" no longer brings it back.
    void window_hidden(WebWindow& window);
    std::shared_ptr<WebWindow> focused_window() const;
    std::shared_ptr<WebWindow> find_window(const std::string& label) const;
    void exit_on_main(int code);
    // A request to the bridge's binary endpoint, handed to the window whose view made it.
    void serve_ipc_post(WebKitURISchemeRequest* request);

private:
    GtkPlatform(const PlatformOptions& options, GRef<GtkApplication> app);

    void set_up_web_context();
    void install_actions();
    void build_menu_bar(const MenuBar& menu);
    void show_about();
    void hide_windows();
    void show_hidden_windows();
    void bring_shown_windows_forward();
    void run_alert(const Alert& alert);
    void serve(WebKitURISchemeRequest* request);
    WebKitWebView* automation_web_view();

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
    static void on_action(GSimpleAction* action, GVariant* parameter, gpointer self);

    std::shared_ptr<MainDispatcher> dispatcher_;
    PlatformOptions options_;
    GRef<GtkApplication> app_;
    GRef<WebKitWebContext> context_;
    GRef<WebKitSettings> settings_;
    // A boxed type, not a GObject.
    GRef<WebKitUserContentFilter, webkit_user_content_filter_unref> top_frame_filter_;
    bool top_frame_filter_settled_ = false;
    void compile_top_frame_filter();
    GRef<GCancellable> filter_cancel_;
    GRef<GMainLoop, g_main_loop_unref> loop_;
    Handlers handlers_;
    std::shared_ptr<AppScheme> scheme_;
    std::vector<std::shared_ptr<WebWindow>> windows_;  // oldest first
    std::string last_focused_;
    // Labels of the windows "hide" put away, which "show all" shows again.
    std::set<std::string> hidden_with_program_;
    std::optional<AboutMetadata> about_;
    ::GtkWidget* about_dialog_ = nullptr;
    WebKitAutomationSession* automation_session_ = nullptr;  // weak
    int exit_code_ = 0;
    bool exiting_ = false;
    void make_facilities();
    std::once_flag facilities_once_;
    std::unique_ptr<FolderPicker> folder_picker_;
    std::unique_ptr<FileManager> file_manager_;
    std::unique_ptr<Hotkeys> hotkeys_;
    std::once_flag trays_once_;
    std::unique_ptr<Trays> trays_;
};

// Physical pixels from GTK's logical units and back.
inline int32_t to_physical(double logical, double scale) {
    return static_cast<int32_t>(logical * scale + (logical < 0 ? -0.5 : 0.5));
}
Monitor describe_monitor(GdkMonitor* monitor, int index);
// app://localhost/... and nothing else.
bool is_app_uri(const char* uri);

// Answers an app:// request with `body`, its status, and the headers a
// page's fetch sees: Content-Type and Access-Control-Allow-Origin (the
// program's own origin).
void finish_with_body(WebKitURISchemeRequest* request, guint status, const std::string& content_type, std::string body);

}  // namespace norvu::platform::gtk
