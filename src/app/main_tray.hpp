#pragma once

// The tray icon `main-tray`: exists while minimize-to-tray is on; brings the
// main panel back or quits.

#include "app/names.hpp"
#include "platform/tray.hpp"

namespace norvu::app {

inline constexpr const char* k_main_tray = "main-tray";

std::shared_ptr<platform::TrayIcon> find_main_tray(App& app);
// Builds and registers the icon; the first failure's text otherwise.
Result<void> create_main_tray(App& app);
void remove_main_tray(App& app);

platform::TraySettings with_main_tray_id();
platform::TraySettings& set_tray_tooltip(platform::TraySettings& builder, const App& app);

void on_tray_menu_event(App& app, const std::string& item_id);
void on_tray_icon_event(App& app, const platform::TrayIconEvent& event);

}  // namespace norvu::app
