#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norvu::app::services {

// Worker threads for service work that must not run on the main thread.
// With one thread the tasks run in the order they were posted. The
// destructor runs what is queued and joins.
class TaskQueue {
public:
    explicit TaskQueue(size_t threads);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void post(std::function<void()> task);
    // Runs what is queued, then joins the workers; later posts are dropped.
    // Safe to call more than once.
    void shutdown();

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace norvu::app::services
