#pragma once

#include <nlohmann/json.hpp>

#include "core/settings.hpp"
#include "platform/result.hpp"

namespace norvu::core {

// Reads the `settings` argument: an object with the three flags by name
// (minimizeToTray may be absent and reads as true), or an array of them in
// order.
Result<AppSettings> read_app_settings(const nlohmann::json& value);

}  // namespace norvu::core
