#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/autostart.hpp"

namespace norvu::platform::linux {

// Start at login as an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<bundle id>.desktop).
class XdgAutostart final : public Autostart {
public:
    XdgAutostart(std::string app_name, std::string bundle_id, std::string executable, std::vector<std::string> args);

    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

    // The entry's text (exposed for tests).
    std::string desktop_entry() const;
    Result<std::string> entry_path() const;

private:
    std::string app_name_;
    std::string bundle_id_;
    std::string executable_;
    std::vector<std::string> args_;
};

// The entry for the running executable.
std::shared_ptr<Autostart> xdg_autostart(const AutostartOptions& options);

}  // namespace norvu::platform::linux
