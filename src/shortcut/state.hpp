#pragma once

#include <map>
#include <string>

#include "core/cell.hpp"

namespace norvu::shortcut {

// A registered system-wide hotkey, by its normalised accelerator text, to the
// format key it converts to.
struct ConvertShortcutState {
    core::SharedCell<std::map<std::string, std::string>> cell;
};

}  // namespace norvu::shortcut
