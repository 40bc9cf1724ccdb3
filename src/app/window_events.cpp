#include "app/window_events.hpp"

#include <string>

#include "core/settings.hpp"
#include "windows/main_panel.hpp"

namespace norvu::app {

using windows::k_convert_panel;
using windows::show_convert_panel;

void on_second_instance(App& app, const std::vector<std::string>&, const std::string&, const std::string& startup_id) {
    windows::show_convert_panel_for_launch(app, startup_id);
}

void on_run_event(App& app, const platform::RunEvent& event) {
    if (event.kind == platform::RunEventKind::reopen) show_convert_panel(app);
}

void on_window_event(App& app, platform::Window& window, platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::moved) {
        // Only the page knows whether a move is the user's (the reminder
        // keeps where it was dragged to); a drag request returns before the
        // drag ends, so these are the one word of where it ended.
        (void)window.emit(k_window_moved, "{\"x\":" + std::to_string(event.position.x) +
                                              ",\"y\":" + std::to_string(event.position.y) + "}");
        return;
    }
    if (window.label() != k_convert_panel || event.kind != platform::WindowEventKind::close_requested) return;

    bool minimize_to_tray = false;
    {
        auto settings = app.state<core::AppSettingsState>().cell->lock();
        if (!settings.poisoned()) minimize_to_tray = settings->minimize_to_tray;
    }
    if (minimize_to_tray) {
        event.prevent_close = true;
        (void)window.hide();
        return;
    }
    exit_app(app, 0);
}

}  // namespace norvu::app
