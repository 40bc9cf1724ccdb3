#pragma once

// HTTP requests made natively for the pages. A request is prepared first:
// its URL is parsed and checked against the scope once, and the prepared
// request fetches exactly that parsed URL.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// Told by a transfer as it runs: the final response's status, headers and
// address (body empty) once they are known, then its body piece by piece as
// it arrives. A body piece handler that answers false stops the transfer.
struct ResponseSink {
    std::function<void(HttpResponse head)> head;
    std::function<bool(std::string_view bytes)> body;
};

class PreparedRequest {
public:
    virtual ~PreparedRequest() = default;
    // Runs the transfer on the calling thread; `cancelled` stops it.
    virtual Result<HttpResponse> perform(const std::atomic<bool>& cancelled) = 0;
    // The same, handing the response on as it arrives. An error after the
    // head means the body was cut short.
    virtual Result<void> stream(const std::atomic<bool>& cancelled, const ResponseSink& sink) {
        auto response = perform(cancelled);
        if (!response) return fail(response.error());
        std::string body = std::move(response->body);
        sink.head(std::move(*response));
        if (!body.empty()) sink.body(body);
        return {};
    }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Refuses a URL outside the scope (or unreadable method and headers)
    // before anything is sent.
    virtual Result<std::unique_ptr<PreparedRequest>> prepare(HttpRequest request) = 0;
};

}  // namespace norvu::platform
