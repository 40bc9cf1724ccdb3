#pragma once

// The HTTP service for pages: fetch prepares a request (the scope check
// answers at once), send runs it on a worker and answers with the head as
// soon as it is in, read_body hands the body over: as it arrives when the
// page asked for bytes, whole as base64 text otherwise.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "app/names.hpp"
#include "app/services/task_queue.hpp"
#include "platform/body_stream.hpp"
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
        bool sending = false;
        // The body as it arrives, readable once the head was answered.
        std::shared_ptr<platform::BodyStream> body = std::make_shared<platform::BodyStream>();
        std::atomic<bool> answered{false};
    };

    Result<uint64_t> fetch(platform::HttpRequest request);
    std::shared_ptr<Exchange> find(uint64_t rid);
    void forget(uint64_t rid);
    // A transfer on a worker, kept here until it ends so that stop() reaches
    // it even once its exchange was forgotten (a body still being read).
    void started(uint64_t rid, std::shared_ptr<Exchange> exchange);
    void ended(uint64_t rid);
    TaskQueue& pool() { return pool_; }

private:
    std::shared_ptr<platform::HttpClient> client_;
    std::mutex mutex_;
    uint64_t next_rid_ = 1;
    std::map<uint64_t, std::shared_ptr<Exchange>> exchanges_;
    std::map<uint64_t, std::shared_ptr<Exchange>> running_;
    TaskQueue pool_{6};
};

// The program's HTTP service over libcurl: the compiled-in scope, the cookie
// jar in the data folder.
std::shared_ptr<HttpService> make_http_service(platform::Platform& platform, const std::string& identifier);

}  // namespace norvu::app::services
