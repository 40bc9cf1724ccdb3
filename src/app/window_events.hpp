#pragma once

#include <string>
#include <vector>

#include "app/names.hpp"

namespace norvu::app {

void on_second_instance(core::App& app, const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& startup_id);
void on_run_event(core::App& app, const platform::RunEvent& event);

// A window's page hears its own window's moves: {"x", "y"}, its outer
// position in physical pixels.
inline constexpr const char* k_window_moved = "window-moved";

// The close rule of the main panel: hidden when the settings say so, else
// the program ends. Moves go to the window's own page.
void on_window_event(core::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace norvu::app
