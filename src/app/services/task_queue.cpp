/*
 * Runs posted tasks on a fixed set of worker threads that share one State through a shared_ptr: a
 * mutex, a condition variable, a deque of tasks and a stopping flag. post wraps a task and its
 * optional failure handler into a Task. push appends that Task under the mutex and wakes one
 * worker, and work pops tasks from the front until stopping is set and the deque is empty. A task
 * that throws is turned into text by thrown_text, logged and handed to its handler. shutdown sets
 * stopping, wakes every worker and joins each one, except a worker that is itself the caller.
 */
#include "app/services/task_queue.hpp"

#include <exception>
#include <new>

#include "core/log.hpp"

namespace norvu::app::services {

// Rethrows the captured exception only to classify it. bad_alloc is caught before std::exception
// because it derives from it, so a memory failure gets its own text.
std::string thrown_text(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return "not enough memory for the request";
    } catch (const std::exception& error) {
        return std::string("the request failed: ") + error.what();
    } catch (...) {
        return "the request failed";
    }
}

TaskQueue::TaskQueue(size_t threads) {
    // Each worker captures its own copy of the shared_ptr, so State lives as long as any worker
    // does, even after the TaskQueue object is gone.
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([state = state_] { work(state); });
}

TaskQueue::~TaskQueue() { shutdown(); }

void TaskQueue::shutdown() {
    {
        std::lock_guard<std::mutex> held(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (auto& thread : threads_) {
        if (!thread.joinable()) continue;
        // A worker running shutdown, because its task destroyed the queue, cannot join itself. It
        // is detached and keeps draining the shared deque on its own.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

void TaskQueue::post(std::function<void()> task) { push({std::move(task), nullptr}); }

void TaskQueue::post(std::function<void()> task, std::function<void(const std::string&)> failed) {
    push({std::move(task), std::move(failed)});
}

void TaskQueue::post(const core::Reply& reply, std::function<void()> task) {
    push({std::move(task), [reply](const std::string& text) { reply.err(text); }});
}

void TaskQueue::push(Task task) {
    {
        std::lock_guard<std::mutex> held(state_->mutex);
        if (state_->stopping) return;
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

void TaskQueue::work(const std::shared_ptr<State>& state) {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> held(state->mutex);
            state->wake.wait(held, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty()) return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        try {
            task.run();
        } catch (...) {
            std::string text = thrown_text(std::current_exception());
            core::log_line("[tasks] " + text);
            // Answering may itself need memory; a second failure is only logged.
            try {
                if (task.failed) task.failed(text);
            } catch (...) {
                core::log_line("[tasks] the failed request could not be answered");
            }
        }
    }
}

}  // namespace norvu::app::services
