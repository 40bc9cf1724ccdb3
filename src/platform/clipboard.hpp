#pragma once

// A connection to the system clipboard, opened once by whoever reads it
// repeatedly (the clipboard watcher) or per request (a page's paste).

#include <string>

#include "platform/result.hpp"

namespace norvu::platform {

class ClipboardConnection {
public:
    virtual ~ClipboardConnection() = default;
    // The clipboard's plain text as UTF-8. Fails when the clipboard holds no
    // text (an image, nothing at all) or its owner does not answer.
    virtual Result<std::string> read_text() = 0;
};

}  // namespace norvu::platform
