#pragma once

// The HTTP service for pages: fetch prepares a request (the scope check
// answers at once), send runs it on a worker, read_body hands the bytes over
// (as they are when the page asked for bytes).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "app/names.hpp"
#include "app/services/task_queue.hpp"
#include "platform/http.hpp"

namespace norvu::app::services {

class HttpService : public Service {
public:
    explicit HttpService(std::shared_ptr<platform::HttpClient> client) : client_(std::move(client)) {}
    ~HttpService() override;
    // Cancels every request in flight and joins the workers.
    void stop() override;

    struct Exchange {
        std::unique_ptr<platform::PreparedRequest> request;
        std::atomic<bool> cancelled{false};
        std::optional<platform::HttpResponse> response;
        bool sending = false;
    };

    Result<uint64_t> fetch(platform::HttpRequest request);
    std::shared_ptr<Exchange> find(uint64_t rid);
    void forget(uint64_t rid);
    TaskQueue& pool() { return pool_; }

private:
    std::shared_ptr<platform::HttpClient> client_;
    std::mutex mutex_;
    uint64_t next_rid_ = 1;
    std::map<uint64_t, std::shared_ptr<Exchange>> exchanges_;
    TaskQueue pool_{6};
};

// The program's HTTP service over libcurl: the compiled-in scope, the cookie
// jar in the data folder.
std::shared_ptr<HttpService> make_http_service(platform::Platform& platform, const std::string& identifier);

}  // namespace norvu::app::services
