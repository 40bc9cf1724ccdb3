#include "platform/headless/headless_keychain.hpp"

namespace norvu::platform::headless {

namespace {
constexpr const char* k_unreachable = "the Secret Service is not available";
}

Result<std::optional<std::string>> HeadlessKeychain::get(const std::string& account) {
    std::lock_guard<std::mutex> held(mutex_);
    if (!reachable_) return fail(k_unreachable);
    auto it = items_.find(account);
    if (it == items_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Result<void> HeadlessKeychain::set(const std::string& account, const std::string& secret) {
    std::lock_guard<std::mutex> held(mutex_);
    if (!reachable_) return fail(k_unreachable);
    items_[account] = secret;
    return {};
}

Result<void> HeadlessKeychain::remove(const std::string& account) {
    std::lock_guard<std::mutex> held(mutex_);
    if (!reachable_) return fail(k_unreachable);
    items_.erase(account);
    return {};
}

void HeadlessKeychain::reachable(bool on) {
    std::lock_guard<std::mutex> held(mutex_);
    reachable_ = on;
}

std::map<std::string, std::string> HeadlessKeychain::items() {
    std::lock_guard<std::mutex> held(mutex_);
    return items_;
}

}  // namespace norvu::platform::headless
