#pragma once

#include "core/app.hpp"

namespace norvu::windows {

inline constexpr const char* k_convert_panel = "convert-panel";

// The settings the main panel is built with.
platform::WindowSettings convert_panel_settings(const core::App& app);

// Brings the main panel forward, building it on first need. Never fails
// towards its caller: failures are logged, a failed build is also alerted.
// Callable from any thread.
void show_convert_panel(core::App& app);

}  // namespace norvu::windows
