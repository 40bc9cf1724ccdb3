#pragma once

// The system keychain: generic-password items of this program, known by an
// account name ("token", "refresh_token"). On Linux the Secret Service.

#include <optional>
#include <string>

#include "platform/result.hpp"

namespace norvu::platform {

class Keychain {
public:
    virtual ~Keychain() = default;
    // None when there is no item; an error when the keychain cannot be reached.
    virtual Result<std::optional<std::string>> get(const std::string& account) = 0;
    virtual Result<void> set(const std::string& account, const std::string& secret) = 0;
    // Removing an item that does not exist succeeds.
    virtual Result<void> remove(const std::string& account) = 0;
};

}  // namespace norvu::platform
