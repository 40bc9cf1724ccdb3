#pragma once

// The program's own settings: read by the clipboard watcher, the reminder
// and the rule for closing the main panel alike.

#include "core/cell.hpp"

namespace norvu::core {

struct AppSettings {
    bool clipboard_listening = true;
    bool float_notify = true;
    bool minimize_to_tray = true;
    bool operator==(const AppSettings&) const = default;
};

struct AppSettingsState {
    SharedCell<AppSettings> cell;
};

}  // namespace norvu::core
