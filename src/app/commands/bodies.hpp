#pragma once

// The bodies of the commands. A name bound to nullptr has no body in this
// program yet and is answered like an unknown command.

#include <cstddef>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/commands/dispatcher.hpp"
#include "clipboard/settings_reader.hpp"
#include "shortcut/bindings.hpp"

namespace norvu::app::commands {

using clipboard::read_app_settings;
using shortcut::read_shortcut_bindings;

namespace bodies {

using nlohmann::json;

void get_app_version(App& app, const json& args, const Reply& reply);

void open_path(App& app, const json& args, const Reply& reply);
void reveal_path(App& app, const json& args, const Reply& reply);
void install_update(App& app, const json& args, const Reply& reply);
inline constexpr std::nullptr_t set_app_settings = nullptr;
inline constexpr std::nullptr_t set_ai_share_hosts = nullptr;
inline constexpr std::nullptr_t open_convert_panel = nullptr;
inline constexpr std::nullptr_t hide_convert_panel = nullptr;
void get_pending_update(App& app, const json& args, const Reply& reply);
inline constexpr std::nullptr_t read_clipboard_text = nullptr;
void select_download_dir(App& app, const json& args, const Reply& reply);
inline constexpr std::nullptr_t get_latest_clipboard = nullptr;
void save_downloaded_file(App& app, const json& args, const Reply& reply);
inline constexpr std::nullptr_t is_autostart_enabled = nullptr;
inline constexpr std::nullptr_t set_autostart_enabled = nullptr;
void apply_convert_shortcuts(App& app, const json& args, const Reply& reply);
void get_default_download_dir(App& app, const json& args, const Reply& reply);
inline constexpr std::nullptr_t set_float_notify_expanded = nullptr;
inline constexpr std::nullptr_t restore_float_notify_position = nullptr;

}  // namespace bodies
}  // namespace norvu::app::commands
