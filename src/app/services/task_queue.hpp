#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/reply.hpp"

namespace norvu::app::services {

// Worker threads for service work that must not run on the main thread.
// With one thread the tasks run in the order they were posted. The
// destructor runs what is queued and joins; when a task of the queue itself
// drops the last owner of the queue, that worker is let go instead (it
// cannot join itself) and finishes the queue on the state it shares.
//
// A task that throws ends there, with a log line, and the queue goes on: a
// request too large for memory fails alone instead of ending the program.
class TaskQueue {
public:
    explicit TaskQueue(size_t threads);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void post(std::function<void()> task);
    // The same with whoever waits for the task told (with the reason) when it throws.
    void post(std::function<void()> task, std::function<void(const std::string&)> failed);
    // The same for a task that answers `reply`: if it throws, `reply` is
    // answered with what went wrong (a reply already given stays as it was).
    void post(const core::Reply& reply, std::function<void()> task);
    // Runs what is queued, then joins the workers; later posts are dropped.
    // Safe to call more than once.
    void shutdown();

private:
    struct Task {
        std::function<void()> run;
        std::function<void(const std::string&)> failed;
    };
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopping = false;
    };
    void push(Task task);
    static void work(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<std::thread> threads_;
};

// What a request that threw answers: the reason in a few words.
std::string thrown_text(const std::exception_ptr& thrown);

}  // namespace norvu::app::services
