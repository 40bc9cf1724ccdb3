#pragma once

#include <optional>
#include <string>

#include "app/names.hpp"

namespace norvu::app {

// An update found and not yet installed; reached only through the
// application's state lookup, never shared by handle.
struct PendingUpdate {
    Cell<std::optional<std::string>> cell{std::nullopt};
};

}  // namespace norvu::app
