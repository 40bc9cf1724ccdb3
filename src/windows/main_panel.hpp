#pragma once

#include <string>

#include "core/app.hpp"

namespace norvu::windows {

inline constexpr const char* k_convert_panel = "convert-panel";

// The settings the main panel is built with.
platform::WindowSettings convert_panel_settings(const core::App& app);

// Brings the main panel forward, building it on first need. Never fails
// towards its caller: failures are logged, a failed build is also alerted.
// Callable from any thread.
void show_convert_panel(core::App& app);
// The same for a second launch: the panel is focused with the launch's
// startup id (empty when it had none).
void show_convert_panel_for_launch(core::App& app, const std::string& startup_id);

}  // namespace norvu::windows
