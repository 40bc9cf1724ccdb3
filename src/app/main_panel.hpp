#pragma once

#include <string>
#include <vector>

#include "app/app.hpp"

namespace norvu::app {

inline constexpr const char* k_convert_panel = "convert-panel";

// The settings the main panel is built with.
platform::WindowSettings convert_panel_settings(const App& app);

// Brings the main panel forward, building it on first need. Never fails
// towards its caller: failures are logged, a failed build is also alerted.
// Callable from any thread.
void show_convert_panel(App& app);
// The same for a second launch: the panel is focused with the launch's
// startup id (empty when it had none).
void show_convert_panel_for_launch(App& app, const std::string& startup_id);

void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& startup_id);
void on_run_event(App& app, const platform::RunEvent& event);
// The close rule of the main panel.
void on_window_event(App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace norvu::app
