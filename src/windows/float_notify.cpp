/*
 * Places and builds the float-notify reminder window. A position is worked out in logical units at
 * the bottom right of the work area of the monitor under the pointer, else the primary monitor,
 * else a fixed fallback. It is then turned into pixels with that monitor's usable scale. Pixel
 * sums run in 64 bits and are saturated to 32 only at the end. Lookup and build of the window
 * always go through the main thread.
 */
#include "windows/float_notify.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/log.hpp"
#include "windows/main_panel.hpp"

namespace norvu::windows {
namespace {

using core::log_line;

using platform::LogicalPosition;
using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;

// Pins out-of-range values to the nearest 32-bit end, so 3,000,000,000 becomes 2147483647.
int32_t saturate_i32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A margin in whole pixels; the limit keeps a silly scale factor from
// overflowing the rounding.
int64_t scaled_margin(double logical, double scale) {
    double pixels = std::clamp(logical * scale, 0.0, 4294967296.0);
    return std::llround(pixels);
}

// A failed show still goes on to try the focus; only a missing window leads to a build, and that
// build is not focused here.
void show_or_build(core::App& app) {
    auto& platform = app.platform();
    if (auto window = platform.get_window(k_float_notify)) {
        if (auto shown = window->show(); !shown) log_line("[window] 显示 float-notify 失败: " + shown.error());
        if (auto focused = window->set_focus(); !focused)
            log_line("[window] 聚焦 float-notify 失败: " + focused.error());
        return;
    }
    auto built = platform.create_window(float_notify_settings(app));
    if (!built) log_line("[window] 创建 float-notify 窗口失败: " + built.error());
}

}  // namespace

// NaN, infinity, zero or a negative factor all fall back to 1.
double usable_scale(const Monitor& monitor) {
    double scale = monitor.scale_factor;
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Bounds are half-open, so shared edges belong to one monitor only: at x 0 with width 1920, x 1919
// is inside and 1920 is not. The first match wins.
std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors, PhysicalPosition point) {
    for (const auto& monitor : monitors) {
        int64_t left = monitor.position.x;
        int64_t top = monitor.position.y;
        int64_t right = left + monitor.size.width;
        int64_t bottom = top + monitor.size.height;
        if (point.x >= left && point.x < right && point.y >= top && point.y < bottom) return monitor;
    }
    return std::nullopt;
}

LogicalPosition bottom_right_of(const Monitor& monitor, double width, double height) {
    double scale = usable_scale(monitor);
    // With a work area at 0 of width 3840, scale 2 and width 360: 1920 - 360 - 16 = 1544. The
    // height works the same way with the bottom gap.
    double x = (monitor.work_position.x / scale + monitor.work_size.width / scale) - width - k_gap_side;
    double y = (monitor.work_position.y / scale + monitor.work_size.height / scale) - height - k_gap_bottom;
    return {x, y};
}

Placement default_float_notify_placement(core::App& app, double width, double height) {
    auto& platform = app.platform();
    std::optional<Monitor> monitor;
    if (auto pointer = platform.cursor_position()) monitor = monitor_containing(platform.monitors(), *pointer);
    if (!monitor) monitor = platform.primary_monitor();
    // The fallback carries no monitor, so no scale is implied for it.
    if (!monitor) return {k_float_notify_fallback, std::nullopt};
    return {bottom_right_of(*monitor, width, height), monitor};
}

LogicalPosition default_float_notify_position(core::App& app, double width, double height) {
    return default_float_notify_placement(app, width, height).position;
}

// An infinite product maps to the 32-bit end of its sign. Finite products are clamped to ±2^32
// first, so llround stays in range before saturating.
PhysicalPosition to_physical(LogicalPosition position, double scale) {
    auto pixels = [scale](double logical) {
        double value = logical * scale;
        if (!std::isfinite(value))
            return value > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
        return saturate_i32(std::llround(std::clamp(value, -4294967296.0, 4294967296.0)));
    };
    return {pixels(position.x), pixels(position.y)};
}

platform::WindowSettings float_notify_settings(core::App& app) {
    platform::WindowSettings settings;
    settings.label = k_float_notify;
    settings.route = "/float-notify";
    settings.title = "";
    settings.inner_size = k_float_notify_collapsed;
    // The window is built collapsed, so the position is worked out for the collapsed size.
    settings.position = default_float_notify_position(app, k_float_notify_collapsed.width,
                                                      k_float_notify_collapsed.height);
    settings.resizable = false;
    settings.transparent = true;
    settings.decorations = false;
    settings.always_on_top = true;
    // The main panel is the program's one entry in task lists and pagers.
    settings.skip_taskbar = true;
    settings.utility = true;
    settings.visible = true;
    settings.show_after_load = true;
    // One web process for both pages.
    if (app.platform().get_window(k_convert_panel)) settings.related_to = k_convert_panel;
    return settings;
}

void raise_float_notify(core::App& app) {
    // Lookup and build on the main thread in one go, so two raises never
    // both find the window absent.
    app.platform().run_on_main_thread([&app] { show_or_build(app); });
}

uint32_t scaled_length(const Monitor& monitor, double logical) {
    double pixels = logical * usable_scale(monitor);
    // Also catches NaN, which fails every comparison, returning 0. For example, 76 at scale 1.25
    // gives 95.
    if (!(pixels > 0)) return 0;
    if (pixels >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::min<long long>(std::llround(pixels), 4294967295LL));
}

PhysicalPosition clamp_to_work_area(const Monitor& monitor, PhysicalPosition position, PhysicalSize size) {
    double scale = usable_scale(monitor);
    int64_t side = scaled_margin(k_gap_side, scale);
    int64_t bottom = scaled_margin(k_gap_bottom, scale);
    int64_t left = monitor.work_position.x;
    int64_t top = monitor.work_position.y;

    int64_t min_x = left + side;
    // The max keeps the range non-empty: a window wider than the work area pins to the left gap.
    // With a width of 1920, scale 1 and a 360-wide window, x stays within 16..1544.
    int64_t max_x = std::max(min_x, left + int64_t{monitor.work_size.width} - int64_t{size.width} - side);
    // The top edge keeps the side gap; only the bottom uses the larger bottom gap.
    int64_t min_y = top + side;
    int64_t max_y = std::max(min_y, top + int64_t{monitor.work_size.height} - int64_t{size.height} - bottom);
    return {saturate_i32(std::clamp<int64_t>(position.x, min_x, max_x)),
            saturate_i32(std::clamp<int64_t>(position.y, min_y, max_y))};
}

}  // namespace norvu::windows
