// WebDriver automation (test builds): the session's application info and
// the web view it drives.

#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/web_window.hpp"

namespace norvu::platform::gtk {

void GtkPlatform::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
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

}  // namespace norvu::platform::gtk
