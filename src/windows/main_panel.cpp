#include "windows/main_panel.hpp"

#include "core/log.hpp"

namespace norvu::windows {

using core::App;
using core::log_line;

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

}  // namespace norvu::windows
