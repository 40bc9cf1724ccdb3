#pragma once

// HTTP requests made natively for the pages. A request is prepared first:
// its URL is parsed and checked against the scope once, and the prepared
// request fetches exactly that parsed URL.

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
};

struct HttpResponse {
    long status = 0;
    std::string status_text;
    std::string url;  // after the redirects that were followed
    HttpHeaders headers;
    std::string body;
};

class PreparedRequest {
public:
    virtual ~PreparedRequest() = default;
    // Runs the transfer on the calling thread; `cancelled` stops it.
    virtual Result<HttpResponse> perform(const std::atomic<bool>& cancelled) = 0;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Refuses a URL outside the scope (or unreadable method and headers)
    // before anything is sent.
    virtual Result<std::unique_ptr<PreparedRequest>> prepare(HttpRequest request) = 0;
};

}  // namespace norvu::platform
