// The main thread's task queue: one idle source per task.

#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {

void MainDispatcher::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::ended) {
            queue_.push_back(std::move(task));
            // One idle source per task: a nested loop (a modal dialog) keeps
            // running later tasks while an earlier one waits in it.
            // A weak reference: an idle left over after the platform is gone
            // finds nothing to run.
            g_idle_add_full(G_PRIORITY_DEFAULT, run_one, new std::weak_ptr<MainDispatcher>(weak_from_this()), forget);
            return;
        }
    }
    // The loop has ended: `task` is destroyed unrun as it leaves scope.
}

void MainDispatcher::forget(gpointer data) { delete static_cast<std::weak_ptr<MainDispatcher>*>(data); }

gboolean MainDispatcher::run_one(gpointer data) {
    std::shared_ptr<MainDispatcher> self = static_cast<std::weak_ptr<MainDispatcher>*>(data)->lock();
    if (!self) return G_SOURCE_REMOVE;
    std::function<void()> task;
    {
        std::lock_guard lock(self->mutex_);
        if (self->queue_.empty()) return G_SOURCE_REMOVE;
        task = std::move(self->queue_.front());
        self->queue_.pop_front();
    }
    task();
    return G_SOURCE_REMOVE;
}

void MainDispatcher::start() {
    std::lock_guard lock(mutex_);
    state_ = State::running;
    running_ = true;
}

void MainDispatcher::finish() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        state_ = State::ended;
        running_ = false;
        dropped.swap(queue_);
    }
    // Destroyed here, on the main thread; leftover idle sources find an
    // empty queue.
}

void MainDispatcher::wait_for(std::function<void()> task) {
    post_and_wait([this](std::function<void()> posted) { post(std::move(posted)); }, task);
}

}  // namespace norvu::platform::gtk
