#pragma once

#include <string>

#include "app/names.hpp"

namespace norvu::app {

inline constexpr const char* k_open_website_id = "open-norvu-website";

platform::AboutMetadata about_metadata(const App& app);
// The six submenus of the menu bar, in order.
platform::MenuBar build_menu_bar(const App& app);

void add_minimize_item(platform::Submenu& submenu);
void add_zoom_item(platform::Submenu& submenu);
void add_bring_all_to_front_item(platform::Submenu& submenu);
void add_open_website_item(platform::Submenu& submenu);

void on_app_menu_event(App& app, const std::string& item_id);

}  // namespace norvu::app
