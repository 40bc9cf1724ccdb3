#pragma once

// The bodies of the commands. A name bound to nullptr has no body in this
// program yet and is answered like an unknown command.

#include <cstddef>
#include <nlohmann/json.hpp>

#include "app/names.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/commands/saving.hpp"
#include "platform/body_stream.hpp"
#include "core/settings_reader.hpp"
#include "shortcut/bindings.hpp"

namespace norvu::app::commands {

using core::read_app_settings;
using shortcut::read_shortcut_bindings;

namespace bodies {

using nlohmann::json;

void get_app_version(App& app, const json& args, const Reply& reply);

void open_path(App& app, const json& args, const Reply& reply);
void reveal_path(App& app, const json& args, const Reply& reply);
void install_update(App& app, const json& args, const Reply& reply);
void set_app_settings(App& app, const json& args, const Reply& reply);
void set_ai_share_hosts(App& app, const json& args, const Reply& reply);
void open_convert_panel(App& app, const json& args, const Reply& reply);
void hide_convert_panel(App& app, const json& args, const Reply& reply);
void get_pending_update(App& app, const json& args, const Reply& reply);
void read_clipboard_text(App& app, const json& args, const Reply& reply);
void select_download_dir(App& app, const json& args, const Reply& reply);
void get_latest_clipboard(App& app, const json& args, const Reply& reply);
void save_downloaded_file(App& app, const platform::IpcRequest& request, const json& args, const Reply& reply);
// The new file of a save, for its `fileName` and `downloadDir` arguments.
Result<NewDownload> create_download(App& app, const json& args);
// Writes `body` into the new file as it arrives and answers once it has
// ended: the saved file, or the error with the file removed again.
void write_arriving(const std::shared_ptr<platform::BodyStream>& body, NewDownload created, const Reply& reply);
void is_autostart_enabled(App& app, const json& args, const Reply& reply);
void set_autostart_enabled(App& app, const json& args, const Reply& reply);
void apply_convert_shortcuts(App& app, const json& args, const Reply& reply);
void get_default_download_dir(App& app, const json& args, const Reply& reply);
void set_float_notify_expanded(App& app, const json& args, const Reply& reply);
void restore_float_notify_position(App& app, const json& args, const Reply& reply);

}  // namespace bodies
}  // namespace norvu::app::commands
