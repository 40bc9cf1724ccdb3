#include "app/services/task_queue.hpp"

namespace norvu::app::services {

TaskQueue::TaskQueue(size_t threads) {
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
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> held(state_->mutex);
        if (state_->stopping) return;
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

void TaskQueue::work(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> held(state->mutex);
            state->wake.wait(held, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty()) return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
}

}  // namespace norvu::app::services
