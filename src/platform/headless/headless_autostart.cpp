#include "platform/headless/headless_autostart.hpp"

namespace norvu::platform::headless {

Result<bool> HeadlessAutostart::is_enabled() {
    std::lock_guard<std::mutex> held(mutex_);
    if (!failure_.empty()) return fail(failure_);
    return enabled_;
}

Result<void> HeadlessAutostart::enable() {
    std::lock_guard<std::mutex> held(mutex_);
    if (!failure_.empty()) return fail(failure_);
    enabled_ = true;
    return {};
}

Result<void> HeadlessAutostart::disable() {
    std::lock_guard<std::mutex> held(mutex_);
    if (!failure_.empty()) return fail(failure_);
    enabled_ = false;
    return {};
}

void HeadlessAutostart::fail_with(const std::string& error) {
    std::lock_guard<std::mutex> held(mutex_);
    failure_ = error;
}

AutostartOptions HeadlessAutostart::options() {
    std::lock_guard<std::mutex> held(mutex_);
    return options_;
}

void HeadlessAutostart::set_options(AutostartOptions options) {
    std::lock_guard<std::mutex> held(mutex_);
    options_ = std::move(options);
}

}  // namespace norvu::platform::headless
