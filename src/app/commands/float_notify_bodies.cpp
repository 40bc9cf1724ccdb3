// Size and place the reminder window, always inside a screen.

#include "app/commands/bodies.hpp"
#include "windows/float_notify.hpp"

namespace norvu::app::commands::bodies {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;

// The monitor holding `point`, else the window's own, else the main one. A
// failed lookup counts as none.
std::optional<Monitor> monitor_for(App& app, platform::Window& window, PhysicalPosition point) {
    // The lookups run in turn: the monitor whose area holds the point, then the window's current
    // monitor, then the primary one. current_monitor yields a result wrapping an optional, so both
    // layers must hold a value before it is used.
    if (auto found = windows::monitor_containing(app.platform().monitors(), point)) return found;
    if (auto current = window.current_monitor(); current && *current) return **current;
    return app.platform().primary_monitor();
}

}  // namespace

// Switches the reminder window between its expanded and collapsed sizes. A missing window is
// answered with success and nothing is changed.
void set_float_notify_expanded(App& app, const json& args, const Reply& reply) {
    auto window = app.platform().get_window(windows::k_float_notify);
    if (!window) return reply.ok(nullptr);
    auto size = args.at("expanded").get<bool>() ? windows::k_float_notify_expanded : windows::k_float_notify_collapsed;

    // Read before resizing, so the window keeps its top-left corner.
    std::optional<PhysicalPosition> kept;
    // With preservePosition false or absent, the window is placed bottom-right instead of keeping
    // its corner.
    if (optional_flag(args, "preservePosition")) {
        if (auto position = window->outer_position()) kept = *position;
    }
    // The resize comes before the move, so both the clamp and the placement work from the new
    // size.
    if (auto resized = window->set_size(size); !resized) return reply.err(resized.error());

    PhysicalPosition target;
    if (kept) {
        auto monitor = monitor_for(app, *window, *kept);
        target = *kept;
        if (monitor) {
            // The new size is scaled by the monitor's factor into pixels, so the clamp sees the
            // window's real extent on that screen.
            platform::PhysicalSize pixels{windows::scaled_length(*monitor, size.width),
                                          windows::scaled_length(*monitor, size.height)};
            target = windows::clamp_to_work_area(*monitor, *kept, pixels);
        }
    } else {
        windows::Placement placement;
        // Placement uses the bottom-right of the window's current monitor when it has one, else
        // the default float-notify placement.
        if (auto current = window->current_monitor(); current && *current) {
            placement = {windows::bottom_right_of(**current, size.width, size.height), **current};
        } else {
            placement = windows::default_float_notify_placement(app, size.width, size.height);
        }
        // placement.position is converted with the placement monitor's usable scale, else the
        // window's own factor when positive, else 1.0.
        double scale = 1.0;
        if (placement.monitor) {
            scale = windows::usable_scale(*placement.monitor);
        } else if (auto own = window->scale_factor(); own && *own > 0) {
            scale = *own;
        }
        target = windows::to_physical(placement.position, scale);
    }
    if (auto moved = window->set_position(target); !moved) return reply.err(moved.error());
    reply.ok(nullptr);
}

// Moves the reminder window to the asked x and y, clamped into the work area of the monitor found
// for that point using the window's current outer size. With no monitor found, the asked point is
// used as it is.
void restore_float_notify_position(App& app, const json& args, const Reply& reply) {
    auto window = app.platform().get_window(windows::k_float_notify);
    if (!window) return reply.ok(nullptr);
    PhysicalPosition asked{args.at("x").get<int32_t>(), args.at("y").get<int32_t>()};
    auto monitor = monitor_for(app, *window, asked);
    PhysicalPosition target = asked;
    if (monitor) {
        auto size = window->outer_size();
        // A failed size read is answered with its error, and the window is not moved.
        if (!size) return reply.err(size.error());
        target = windows::clamp_to_work_area(*monitor, asked, *size);
    }
    if (auto moved = window->set_position(target); !moved) return reply.err(moved.error());
    reply.ok(nullptr);
}

}  // namespace norvu::app::commands::bodies
