#pragma once

// The HTTP service for pages: fetch prepares a request (the scope check
// answers at once), send runs it on a worker and answers with the head as
// soon as it is in, read_body hands the body over: as it arrives when the
// page asked for bytes, whole as base64 text otherwise. A body stays here
// until it is read or claimed whole (a save writes it to a file), and one
// nobody takes is dropped after `unread_bound`; meanwhile only the first
// `k_unclaimed_hold` of it is kept and its transfer waits for the rest.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/names.hpp"
#include "app/services/task_queue.hpp"
#include "platform/body_stream.hpp"
#include "platform/http.hpp"

namespace norvu::app::services {

class HttpService : public Service {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds k_unread_bound{60};
    // What a page may read of one body into memory unless its request asks
    // for more; a body saved to a file has no limit.
    static constexpr std::size_t k_body_limit = 16u << 20;
    // What of a body nobody has taken yet is kept before its transfer waits.
    static constexpr std::size_t k_unclaimed_hold = k_body_limit;

    explicit HttpService(std::shared_ptr<platform::HttpClient> client, Clock::duration unread_bound = k_unread_bound)
        : client_(std::move(client)), unread_bound_(unread_bound) {}
    ~HttpService() override;
    // Cancels every request in flight and joins the workers.
    void stop() override;

    struct Exchange {
        std::unique_ptr<platform::PreparedRequest> request;
        std::string window_label;  // the window that made the request
        std::atomic<bool> cancelled{false};
        bool sending = false;
        // The body as it arrives, readable once the head was answered.
        std::shared_ptr<platform::BodyStream> body = std::make_shared<platform::BodyStream>();
        std::atomic<bool> answered{false};
        std::atomic<long> status{0};  // of the final answer, once answered
        // The transfer's own thread: a body held back while nobody has taken
        // it keeps only this one waiting, never the threads a read or a save needs.
        std::shared_ptr<TaskQueue> worker;
    };

    Result<uint64_t> fetch(platform::HttpRequest request, std::string window_label = {},
                           std::size_t body_limit = k_body_limit);
    std::shared_ptr<Exchange> find(uint64_t rid);
    void forget(uint64_t rid);
    // A transfer on a worker, kept here until it ends so that stop() reaches
    // it even once its exchange was forgotten (a body still being read).
    // False once the service is stopping: nothing more is started.
    bool started(uint64_t rid, std::shared_ptr<Exchange> exchange);
    void ended(uint64_t rid);
    // The head is in: from now on the body waits for its reader, up to the bound.
    void answered(uint64_t rid);
    // Takes the answered, unread body of `rid` for `window_label` alone (it
    // is then no longer known here); refused for a request of another
    // window, one without an answer yet, or one already read or taken.
    Result<std::shared_ptr<Exchange>> claim(uint64_t rid, const std::string& window_label);
    TaskQueue& pool() { return pool_; }

private:
    void sweep();

    std::shared_ptr<platform::HttpClient> client_;
    Clock::duration unread_bound_;
    std::mutex mutex_;
    uint64_t next_rid_ = 1;
    std::map<uint64_t, std::shared_ptr<Exchange>> exchanges_;
    std::map<uint64_t, std::shared_ptr<Exchange>> running_;
    // When each answered body still waiting for its reader is dropped.
    std::map<uint64_t, Clock::time_point> unread_until_;
    std::condition_variable sweep_wake_;
    std::thread sweeper_;
    bool stopping_ = false;
    TaskQueue pool_{6};
};

// The program's HTTP service over libcurl: the compiled-in scope, the cookie
// jar in the data folder.
std::shared_ptr<HttpService> make_http_service(platform::Platform& platform, const std::string& identifier);

}  // namespace norvu::app::services
