#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/names.hpp"

namespace norvu::app {

using PlatformFactory =
    std::function<Result<std::unique_ptr<platform::Platform>>(const platform::PlatformOptions& options)>;

struct RunOptions {
    PlatformFactory make_platform;
    std::vector<std::string> args;  // the launch arguments, program name first
    std::string cwd;
    bool automation = false;  // honoured by test builds only
};

// The five managed states with their start values, in order.
void register_states(App& app);

// Assembles the application and runs its event loop; answers the exit code.
// A second launch hands over to the running instance and answers 0; the
// fatal failures of start-up end the process with status 101.
int run(RunOptions options);

}  // namespace norvu::app
