#pragma once

#include <string>
#include <vector>

#include "app/names.hpp"

namespace norvu::app {

void on_second_instance(core::App& app, const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& startup_id);
void on_run_event(core::App& app, const platform::RunEvent& event);
// The close rule of the main panel: hidden when the settings say so, else
// the program ends.
void on_window_event(core::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace norvu::app
