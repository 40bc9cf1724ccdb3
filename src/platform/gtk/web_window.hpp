#pragma once

// One program window on GTK/WebKitGTK: the GTK window and its web view, with
// the view's script bridge and endpoints (their members are defined in
// bridge/). Main thread unless it says otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gref.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/platform.hpp"

namespace norvu::platform::gtk {

class GtkPlatform;
class ParkedTexts;
class MainThreadResponder;

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
public:
    static Result<std::shared_ptr<WebWindow>> create(GtkPlatform& platform, const WindowSettings& settings,
                                                     WebKitWebView* related);
    ~WebWindow() override;

    const std::string& label() const override { return label_; }

    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> set_focus_for_launch(const std::string& startup_id) override;
    Result<bool> is_visible() override;
    Result<bool> is_minimized() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> toggle_maximize() override;
    Result<void> start_dragging() override;
    Result<void> toggle_fullscreen() override;
    Result<void> request_close() override;
    Result<void> destroy() override;
    Result<PhysicalPosition> outer_position() override;
    Result<void> set_position(PhysicalPosition position) override;
    Result<PhysicalSize> inner_size() override;
    Result<PhysicalSize> outer_size() override;
    Result<void> set_size(LogicalSize size) override;
    Result<double> scale_factor() override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<void> edit(EditAction action) override;
    Result<void> emit(const std::string& event, std::string payload_json) override;
    Result<void> emit_with_strings(const std::string& event, JsonWithStrings payload) override;

    // Main thread.
    WebKitWebView* web_view() const { return view_; }
    bool alive() const { return window_ != nullptr; }
    // The platform's rule list is ready (none when it could not be made):
    // added to this view, and a first load that waited for it goes ahead.
    void top_frame_filter_settled(WebKitUserContentFilter* filter);
    void close_requested();
    void destroy_now();
    // A POST to the bridge's binary endpoint made by this window's view.
    void serve_ipc_post(WebKitURISchemeRequest* request);
    // A request for a text parked for this window's page (parked_endpoint.cpp);
    // false when the request names none.
    bool serve_parked(WebKitURISchemeRequest* request);

private:
    // The responder of a GET whose bridge takes bodies from memory (ipc_endpoint.cpp).
    std::shared_ptr<MainThreadResponder> mapped_responder(WebKitURISchemeRequest* request);

    WebWindow(GtkPlatform& platform, std::string label, std::string route);

    template <class F>
    auto on_main(F&& fn) -> decltype(fn());

    // The script bridge (script_bridge.cpp): the message handler and the
    // bootstrap with a fresh token on this window's content manager.
    Result<void> connect_bridge();
    void disconnect_bridge();
    Result<void> install_bootstrap();
    void load_app_page();
    bool waiting_for_filter_ = false;
    void map_now(bool focused);
    // See WindowSettings::show_after_load: what was asked before the page loaded.
    void page_loaded();
    bool show_after_load_ = false;
    bool page_loaded_ = false;
    enum class Pending { nothing, show, focus };
    Pending pending_ = Pending::nothing;
    bool held_back() const { return show_after_load_ && !page_loaded_; }
    void torn_down();
    void handle_script_message(JSCValue* value, WebKitScriptMessageReply* reply);

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer data);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

    GtkPlatform* platform_;  // main thread, while the window is alive
    std::shared_ptr<MainDispatcher> dispatcher_;
    const std::string label_;
    const std::string route_;
    ::GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GRef<WebKitUserContentManager> content_manager_;
    bool fixed_size_ = false;  // the user cannot resize it; see pin_size
    void pin_size(int width, int height);
    std::string token_;
    // Long answers and payloads waiting for this page to take them.
    std::shared_ptr<ParkedTexts> parked_;
    // Events from the main thread handed to the background thread and not
    // yet delivered: later ones follow them there, so they keep their order.
    std::atomic<int> emits_off_main_{0};
    // emit and emit_with_strings: `size` is what a long payload is told by.
    template <class Payload>
    Result<void> emit_payload(const std::string& event, Payload payload, std::size_t size);
    Result<void> deliver(const std::string& event, const std::string& payload_json);
    Result<void> deliver(const std::string& event, JsonWithStrings payload);
    Result<void> call_deliver(const std::string& event, const std::string& sent, bool parked);
    GdkWindowState state_ = GdkWindowState(0);
    PhysicalPosition last_position_;
    PhysicalSize last_size_;
    bool closing_ = false;
};

}  // namespace norvu::platform::gtk
