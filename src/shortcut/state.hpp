#pragma once

#include <map>
#include <string>

#include "app/cell.hpp"

namespace norvu::shortcut {

// A registered system-wide hotkey, by its normalised accelerator text, to the
// format key it converts to.
struct ConvertShortcutState {
    app::SharedCell<std::map<std::string, std::string>> cell;
};

}  // namespace norvu::shortcut
