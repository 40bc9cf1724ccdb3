#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::shortcut {

struct ShortcutBinding {
    std::string format;
    std::string accelerator;
};

// Reads the `bindings` argument: an array of {format, accelerator} objects
// (or [format, accelerator] pairs).
Result<std::vector<ShortcutBinding>> read_shortcut_bindings(const nlohmann::json& value);

}  // namespace norvu::shortcut
