// The main monitor as the desktop names it (X11/RandR primary output), the
// first one when none is marked.

#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {

std::optional<Monitor> GtkPlatform::primary_monitor() {
    auto found = dispatcher_->call([]() -> std::optional<Monitor> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || gdk_display_get_n_monitors(display) == 0) return std::nullopt;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (!primary) primary = gdk_display_get_monitor(display, 0);
        int count = gdk_display_get_n_monitors(display);
        int index = 0;
        while (index < count && gdk_display_get_monitor(display, index) != primary) ++index;
        return describe_monitor(primary, index);
    });
    return found ? *found : std::nullopt;
}

}  // namespace norvu::platform::gtk
