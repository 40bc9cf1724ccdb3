#pragma once

#include "app/names.hpp"

namespace norvu::app {

// Runs once when the event loop has started: menu bar, start at login,
// hotkeys, clipboard watcher, main panel, update checks.
Result<void> setup_app(App& app);

}  // namespace norvu::app
