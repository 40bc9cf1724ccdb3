#pragma once

#include <string>

#include "core/app.hpp"

namespace norvu::core {

// Sends an event to every window's page; failures are dropped.
void emit_to_all(App& app, const std::string& event, std::string payload_json);
// The same for a payload whose long strings are held apart.
void emit_to_all(App& app, const std::string& event, platform::JsonWithStrings payload);

}  // namespace norvu::core
