#pragma once

// The keychain and HTTP client every Linux backend offers.

#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace norvu::platform::linux {

std::shared_ptr<Keychain> secret_service_keychain(const std::string& service);
Result<std::shared_ptr<HttpClient>> curl_client(const HttpClientOptions& options);

}  // namespace norvu::platform::linux
