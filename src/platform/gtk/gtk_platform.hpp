#pragma once

// Entry to the GTK/WebKitGTK backend. Deliberately free of GTK headers: the
// application includes this and nothing else of the backend.

#include <memory>

#include "platform/platform.hpp"

namespace norvu::platform::gtk {

// argc/argv for gtk_init. Fails with a text when no display can be opened.
Result<std::unique_ptr<Platform>> create_platform(const PlatformOptions& options, int& argc, char**& argv);

}  // namespace norvu::platform::gtk
