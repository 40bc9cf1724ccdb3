#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/names.hpp"
#include "platform/autostart.hpp"

namespace norvu::app::services {

// The start-at-login service ("autostart"): the platform's entry for this
// program.
class AutostartService : public Service {
public:
    explicit AutostartService(std::shared_ptr<platform::Autostart> entry) : entry_(std::move(entry)) {}
    platform::Autostart& entry() { return *entry_; }

private:
    std::shared_ptr<platform::Autostart> entry_;
};

// The service with these launch arguments, for the running executable.
inline std::shared_ptr<AutostartService> init_autostart_plugin(App& app, std::vector<std::string> args) {
    return std::make_shared<AutostartService>(app.platform().autostart(
        {app.context().product_identity.name, app.context().app_config.identifier, std::move(args)}));
}

}  // namespace norvu::app::services
