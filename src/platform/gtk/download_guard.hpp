#pragma once

// The engine's own downloads: a page (an embedded one above all) that
// answers with an attachment or offers `<a download>` would have the engine
// save it under a name the page picks. The program saves files only through
// its own commands, so every engine download is cancelled.

#include <webkit2/webkit2.h>

namespace norvu::platform::gtk {

// Main thread, once for the program's one web context.
void refuse_downloads(WebKitWebContext* context);

}  // namespace norvu::platform::gtk
