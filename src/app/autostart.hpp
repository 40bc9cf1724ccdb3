#pragma once

#include <string>
#include <vector>

#include "app/names.hpp"

namespace norvu::app {

// Start at login as an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<bundle id>.desktop).
class AutostartService : public Service {
public:
    AutostartService(std::string app_name, std::string bundle_id, std::string executable,
                     std::vector<std::string> args);

    Result<bool> is_enabled() const;
    Result<void> enable() const;
    Result<void> disable() const;

    // The entry's text (exposed for tests).
    std::string desktop_entry() const;
    Result<std::string> entry_path() const;

private:
    std::string app_name_;
    std::string bundle_id_;
    std::string executable_;
    std::vector<std::string> args_;
};

// The start-at-login service with these launch arguments, for the running
// executable.
std::shared_ptr<AutostartService> init_autostart_plugin(const App& app, std::vector<std::string> args);

}  // namespace norvu::app
