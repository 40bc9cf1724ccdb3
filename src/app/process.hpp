#pragma once

#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::app {

// Starts a program (looked up on PATH) without waiting for it; the child is
// reparented so no zombie is left behind. Fails when it cannot be started.
Result<void> spawn_detached(const std::vector<std::string>& argv);

}  // namespace norvu::app
