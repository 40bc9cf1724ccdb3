#pragma once

// The reminder window `float-notify`: how it is built, where it goes, and how
// it is kept inside a screen.

#include <optional>
#include <vector>

#include "core/app.hpp"

namespace norvu::windows {

inline constexpr const char* k_float_notify = "float-notify";
inline constexpr platform::LogicalSize k_float_notify_collapsed{360, 76};
inline constexpr platform::LogicalSize k_float_notify_expanded{420, 184};
// Gaps to the work area's edges, logical units.
inline constexpr double k_gap_side = 16;
inline constexpr double k_gap_bottom = 72;
inline constexpr platform::LogicalPosition k_float_notify_fallback{100, 100};

// The monitor whose full bounds hold `point`.
std::optional<platform::Monitor> monitor_containing(const std::vector<platform::Monitor>& monitors,
                                                    platform::PhysicalPosition point);

// A window of `width` x `height` (logical) ending the side gap left of the
// work area's right edge and the bottom gap above its bottom edge.
platform::LogicalPosition bottom_right_of(const platform::Monitor& monitor, double width, double height);

// bottom_right_of the monitor under the pointer, else the main monitor, else
// (100, 100). Never fails.
platform::LogicalPosition default_float_notify_position(core::App& app, double width, double height);

// The same, with the monitor it was worked out on (none for the fallback):
// its scale factor is the one that turns the position into pixels.
struct Placement {
    platform::LogicalPosition position;
    std::optional<platform::Monitor> monitor;
};
Placement default_float_notify_placement(core::App& app, double width, double height);

// A logical position in pixels at `scale`, rounded and kept in 32 bits.
platform::PhysicalPosition to_physical(platform::LogicalPosition position, double scale);

platform::WindowSettings float_notify_settings(core::App& app);

// Shows and focuses the reminder, building it at the default position when
// it does not exist. Failures are logged. Callable from any thread.
void raise_float_notify(core::App& app);

// Keeps a window of physical `size` at `position` inside the monitor's work
// area, with the side and bottom gaps scaled to the monitor. Wide sums, no
// wrapping: a far-off position or a huge size still lands on the screen.
platform::PhysicalPosition clamp_to_work_area(const platform::Monitor& monitor, platform::PhysicalPosition position,
                                              platform::PhysicalSize size);

// A logical length in physical pixels on `monitor`, rounded (halves away
// from zero) and limited to 0..UINT32_MAX.
uint32_t scaled_length(const platform::Monitor& monitor, double logical);

// The scale factor, 1 where the platform gave none that is usable.
double usable_scale(const platform::Monitor& monitor);

}  // namespace norvu::windows
