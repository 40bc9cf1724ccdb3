#include "app/services/task_queue.hpp"

namespace norvu::app::services {

TaskQueue::TaskQueue(size_t threads) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskQueue::~TaskQueue() { shutdown(); }

void TaskQueue::shutdown() {
    {
        std::lock_guard<std::mutex> held(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskQueue::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> held(mutex_);
            wake_.wait(held, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace norvu::app::services
