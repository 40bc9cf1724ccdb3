#pragma once

#include <memory>
#include <string>

#include "platform/http.hpp"
#include "platform/linux/url.hpp"

namespace norvu::platform::linux {

struct CurlOptions {
    UrlScope scope;
    // Cookies are kept here between runs; empty: in memory only.
    std::string cookie_jar;
};

// libcurl with TLS verified against the system store, the environment's
// proxy, the shared cookie jar, and redirects followed only within the scope
// (one that leaves it is answered as it came).
std::shared_ptr<HttpClient> make_curl_client(CurlOptions options);

}  // namespace norvu::platform::linux
