#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace norvu::app::services {

// Worker threads for service work that must not run on the main thread.
// With one thread the tasks run in the order they were posted. The
// destructor runs what is queued and joins; when a task of the queue itself
// drops the last owner of the queue, that worker is let go instead (it
// cannot join itself) and finishes the queue on the state it shares.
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
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };
    static void work(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<std::thread> threads_;
};

}  // namespace norvu::app::services
