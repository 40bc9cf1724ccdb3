#pragma once

#include "app/names.hpp"

namespace norvu::app::services {

// Service operations that pages call as "<service>.<operation>". Answers true
// when the request named one (and has been answered).
bool handle_service_request(App& app, const platform::IpcRequest& request);

}  // namespace norvu::app::services
