#pragma once

#include <memory>
#include <string>

#include "platform/keychain.hpp"

namespace norvu::platform::linux {

// Items of the schema "<service>.Secret" with the attributes service and
// account, so `secret-tool lookup service <service> account token` finds them.
std::unique_ptr<Keychain> make_secret_service_keychain(std::string service);

}  // namespace norvu::platform::linux
