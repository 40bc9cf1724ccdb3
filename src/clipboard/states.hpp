#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/cell.hpp"

namespace norvu::clipboard {

struct ClipboardPayload {
    std::string content;
    std::string kind;  // "link" or "markdown"
    bool operator==(const ClipboardPayload&) const = default;
};

// The latest detection of the watcher.
struct ClipboardState {
    core::SharedCell<std::optional<ClipboardPayload>> cell;
};

// Lower-case host names that share links are matched against.
struct ShareHostsState {
    core::SharedCell<std::vector<std::string>> cell;
};

}  // namespace norvu::clipboard
