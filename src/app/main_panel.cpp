#include "app/main_panel.hpp"

#include <cstdio>

#include "clipboard/states.hpp"

namespace norvu::app {
namespace {


void log_line(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

platform::WindowSettings convert_panel_settings(const App& app) {
    platform::WindowSettings settings;
    settings.label = k_convert_panel;
    settings.route = "/convert-panel";
    settings.title = app.context().product_identity.name;
    settings.inner_size = {900, 680};
    settings.min_inner_size = platform::LogicalSize{900, 680};
    settings.resizable = true;
    settings.transparent = true;
    settings.decorations = false;
    settings.always_on_top = false;
    settings.shadow = true;
    settings.center = true;
    settings.visible = true;
    settings.focused = true;
    return settings;
}

namespace {

void show_convert_panel_on_main(App& app, const std::string& startup_id) {
    auto& platform = app.platform();
    if (auto window = platform.get_window(k_convert_panel)) {
        auto minimized = window->is_minimized();
        if (minimized && *minimized) {
            if (auto done = window->unminimize(); !done) log_line("[window] 还原 convert-panel 失败: " + done.error());
        }
        if (auto done = window->show(); !done) log_line("[window] 显示 convert-panel 失败: " + done.error());
        auto focused = startup_id.empty() ? window->set_focus() : window->set_focus_for_launch(startup_id);
        if (!focused) log_line("[window] 聚焦 convert-panel 失败: " + focused.error());
        return;
    }

    auto built = platform.create_window(convert_panel_settings(app));
    if (built) return;
    log_line("[window] 创建 convert-panel 窗口失败: " + built.error());
    // The platform carries the alert to the main thread and waits until it
    // has been dismissed.
    platform.show_alert({"NV畅格 无法启动", "窗口创建失败：" + built.error(), platform::AlertStyle::critical});
}

}  // namespace

void show_convert_panel(App& app) {
    // The whole road runs on the main thread, so two callers that both find
    // the panel absent are serialised: the later one finds the new window and
    // only shows it. A caller on another thread waits, alert included.
    app.platform().run_on_main_thread([&app] { show_convert_panel_on_main(app, {}); });
}

void show_convert_panel_for_launch(App& app, const std::string& startup_id) {
    app.platform().run_on_main_thread([&] { show_convert_panel_on_main(app, startup_id); });
}

void on_second_instance(App& app, const std::vector<std::string>&, const std::string&, const std::string& startup_id) {
    show_convert_panel_for_launch(app, startup_id);
}

void on_run_event(App& app, const platform::RunEvent& event) {
    if (event.kind == platform::RunEventKind::reopen) show_convert_panel(app);
}

void on_window_event(App& app, platform::Window& window, platform::WindowEvent& event) {
    if (window.label() != k_convert_panel || event.kind != platform::WindowEventKind::close_requested) return;

    bool minimize_to_tray = false;
    {
        auto settings = app.state<clipboard::AppSettingsState>().cell->lock();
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
