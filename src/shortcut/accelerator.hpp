#pragma once

// Accelerator texts ("CmdOrCtrl+Alt+Digit1") and the hotkeys they name.
//
// On this desktop "CmdOrCtrl" means Control, the key the settings page shows
// for it here, so "CmdOrCtrl+Alt+Digit1" and "Control+Alt+Digit1" are one
// hotkey; "Super" is the Super (Windows) key, "Alt" and "Shift" are as named.

#include <string>
#include <string_view>

#include "platform/hotkeys.hpp"
#include "platform/result.hpp"

namespace norvu::shortcut {

// Tokens joined by "+", modifiers first, exactly one key last; matched
// without regard to letter case, white space around tokens ignored. Keys:
// KeyA-KeyZ, Digit0-Digit9, Numpad0-Numpad9, F1-F12 (bare letters and digits
// too).
Result<platform::Hotkey> parse_accelerator(std::string_view text);

// The one spelling of a hotkey: "Control+Alt+Digit1" (modifiers in the order
// Control, Alt, Shift, Super). Equal hotkeys give equal texts.
std::string hotkey_text(const platform::Hotkey& hotkey);

}  // namespace norvu::shortcut
