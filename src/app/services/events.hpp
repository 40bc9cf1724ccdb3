#pragma once

#include "app/app.hpp"

namespace norvu::app::services {

// Service operations that pages call as "<service>.<operation>". Answers true
// when the request named one (and has been answered).
bool handle_service_request(App& app, const platform::IpcRequest& request);

// Sends an event to every window's page; failures are dropped.
void emit_to_all(App& app, const std::string& event, const std::string& payload_json);

}  // namespace norvu::app::services
