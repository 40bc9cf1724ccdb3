#pragma once

#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

// What start at login launches: the running program with `args`, shown to
// the session under `app_name`; `bundle_id` names the entry.
struct AutostartOptions {
    std::string app_name;
    std::string bundle_id;
    std::vector<std::string> args;
};

// Start at login, as the desktop keeps it.
class Autostart {
public:
    virtual ~Autostart() = default;
    virtual Result<bool> is_enabled() = 0;
    virtual Result<void> enable() = 0;
    virtual Result<void> disable() = 0;
};

}  // namespace norvu::platform
