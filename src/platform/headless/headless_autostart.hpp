#pragma once

#include <mutex>
#include <string>

#include "platform/autostart.hpp"

namespace norvu::platform::headless {

// Start at login as a flag; `fail_with` makes every call fail as a desktop
// that cannot keep the entry would.
class HeadlessAutostart final : public Autostart {
public:
    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

    void fail_with(const std::string& error);  // "" clears
    // The options of the latest `Platform::autostart` call.
    AutostartOptions options();
    void set_options(AutostartOptions options);

private:
    std::mutex mutex_;
    bool enabled_ = false;
    std::string failure_;
    AutostartOptions options_;
};

}  // namespace norvu::platform::headless
