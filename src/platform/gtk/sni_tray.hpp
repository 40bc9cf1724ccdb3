#pragma once

// Tray icons as StatusNotifierItems on the session bus, registered with the
// desktop's org.kde.StatusNotifierWatcher; their menus are served over
// com.canonical.dbusmenu. Main thread only.

#include <memory>

#include "platform/tray.hpp"

namespace norvu::platform::gtk {

std::unique_ptr<Trays> make_sni_trays();

}  // namespace norvu::platform::gtk
