#pragma once

// Other programs: started and waited for, started and let go, and the
// desktop's opener for files, folders and addresses.

#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

// Runs a program found on PATH, arguments passed directly, and waits for it.
// The exit status, -1 when it ended by a signal; the errno when it could not
// be started.
std::expected<int, int> run_and_wait(const std::vector<std::string>& argv);

// Starts a program (looked up on PATH) without waiting for it; the child is
// reparented so no zombie is left behind. Fails when it cannot be started.
Result<void> spawn_detached(const std::vector<std::string>& argv);

// The desktop's opener for a file, folder or address: its command line.
std::vector<std::string> desktop_opener(const std::string& target);

}  // namespace norvu::platform
