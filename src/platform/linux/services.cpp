#include "platform/linux/services.hpp"

#include "platform/linux/curl_http.hpp"
#include "platform/linux/secret_keychain.hpp"

#include <string_view>
#include <vector>

namespace norvu::platform::linux {

std::shared_ptr<Keychain> secret_service_keychain(const std::string& service) {
    return make_secret_service_keychain(service);
}

Result<std::shared_ptr<HttpClient>> curl_client(const HttpClientOptions& options) {
    std::vector<std::string_view> patterns(options.scope_patterns.begin(), options.scope_patterns.end());
    auto scope = NORVU_TRY(UrlScope::from_patterns(patterns));
    return make_curl_client({std::move(scope), options.cookie_jar});
}

}  // namespace norvu::platform::linux
