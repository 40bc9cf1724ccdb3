#pragma once

#include <map>
#include <mutex>

#include "platform/keychain.hpp"

namespace norvu::platform::headless {

// An in-memory keychain; `reachable(false)` makes every call fail as an
// absent Secret Service would.
class HeadlessKeychain final : public Keychain {
public:
    Result<std::optional<std::string>> get(const std::string& account) override;
    Result<void> set(const std::string& account, const std::string& secret) override;
    Result<void> remove(const std::string& account) override;

    void reachable(bool on);
    std::map<std::string, std::string> items();

private:
    std::mutex mutex_;
    bool reachable_ = true;
    std::map<std::string, std::string> items_;
};

}  // namespace norvu::platform::headless
