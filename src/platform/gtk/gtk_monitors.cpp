// Monitors as the platform describes them, and the main one as the desktop
// names it (X11/RandR primary output), the first one when none is marked.

#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {

// Turns one GDK monitor into a Monitor: the full and work-area rectangles are read in logical
// units and each coordinate is scaled into physical pixels by the monitor's scale factor. The name
// is the model string, or "monitor-<index>" when the model is null or empty. primary_monitor runs
// on the main thread and finds that index by scanning the display's list, so it matches the
// numbering monitors() uses.
Monitor describe_monitor(GdkMonitor* monitor, int index) {
    GdkRectangle bounds{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work);
    double scale = gdk_monitor_get_scale_factor(monitor);
    Monitor described;
    const char* model = gdk_monitor_get_model(monitor);
    // For example, index 2 with no model gives "monitor-2".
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

std::optional<Monitor> GtkPlatform::primary_monitor() {
    auto found = dispatcher_->call([]() -> std::optional<Monitor> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || gdk_display_get_n_monitors(display) == 0) return std::nullopt;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        // Falls back to the first monitor when none is marked primary; the count check above
        // ensures index 0 exists.
        if (!primary) primary = gdk_display_get_monitor(display, 0);
        int count = gdk_display_get_n_monitors(display);
        int index = 0;
        while (index < count && gdk_display_get_monitor(display, index) != primary) ++index;
        return describe_monitor(primary, index);
    });
    // Both a dropped task (the loop has ended) and a display with no monitors give nullopt.
    return found ? *found : std::nullopt;
}

}  // namespace norvu::platform::gtk
