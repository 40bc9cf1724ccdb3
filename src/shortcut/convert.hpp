#pragma once

// The conversion hotkeys: registering the page's bindings and answering a
// press with the main panel and "convert-shortcut".

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/app.hpp"
#include "platform/hotkeys.hpp"
#include "shortcut/bindings.hpp"

namespace norvu::shortcut {

// The hotkey service the set-up step adds as "global-shortcut": no hotkeys
// of its own, `on_convert_shortcut` as the one handler.
std::shared_ptr<core::Service> build_shortcut_plugin(core::App& app);

// Replaces every registered hotkey with `bindings`; the answer is the array
// of ShortcutResult, or the service's text when the old ones cannot go.
Result<nlohmann::ordered_json> apply_convert_shortcuts(core::App& app, const std::vector<ShortcutBinding>& bindings);

void on_convert_shortcut(core::App& app, const platform::Hotkey& hotkey, platform::KeyState state);

inline constexpr const char* k_no_hotkeys_text = "此平台不支持全局热键";

}  // namespace norvu::shortcut
