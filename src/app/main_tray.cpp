#include "app/main_tray.hpp"

#include "windows/main_panel.hpp"

namespace norvu::app {

using windows::k_convert_panel;
using windows::show_convert_panel;

std::shared_ptr<platform::TrayIcon> find_main_tray(App& app) {
    auto* trays = app.platform().trays();
    return trays ? trays->find(k_main_tray) : nullptr;
}

platform::TraySettings with_main_tray_id() {
    platform::TraySettings builder;
    builder.id = k_main_tray;
    return builder;
}

platform::TraySettings& set_tray_tooltip(platform::TraySettings& builder, const App& app) {
    builder.tooltip = app.context().product_identity.name;
    return builder;
}

Result<void> create_main_tray(App& app) {
    auto* trays = app.platform().trays();
    if (!trays) return fail("this desktop has no tray service");

    platform::TraySettings builder = with_main_tray_id();
    set_tray_tooltip(builder, app);
    builder.menu = {{"tray-show", "打开主面板", true}, {"tray-quit", "退出", true}};
    builder.menu_on_left_click = false;
    App* raw = &app;  // the application outlives every window and icon
    builder.on_menu_event = [raw](const std::string& id) { on_tray_menu_event(*raw, id); };
    builder.on_icon_event = [raw](const platform::TrayIconEvent& event) { on_tray_icon_event(*raw, event); };
    const auto& icon = app.context().window_icon;
    if (icon.width > 0 && icon.height > 0 && !icon.rgba.empty())
        builder.image = platform::TrayImage{icon.width, icon.height, icon.rgba};
    builder.image_is_template = false;

    NORVU_TRY(trays->create(builder));
    return {};
}

void remove_main_tray(App& app) {
    if (auto* trays = app.platform().trays()) trays->remove(k_main_tray);
}

void on_tray_menu_event(App& app, const std::string& item_id) {
    if (item_id == "tray-show") {
        show_convert_panel(app);
    } else if (item_id == "tray-quit") {
        exit_app(app, 0);
    }
}

void on_tray_icon_event(App& app, const platform::TrayIconEvent& event) {
    using platform::TrayIconEvent;
    if (event.kind == TrayIconEvent::Kind::click && event.button == platform::MouseButton::left &&
        event.state == platform::MouseButtonState::up)
        show_convert_panel(app);
}

}  // namespace norvu::app
