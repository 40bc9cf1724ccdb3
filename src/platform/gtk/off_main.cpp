#include "platform/gtk/off_main.hpp"

#include <glib.h>

namespace norvu::platform::gtk {
namespace {

void run_task(gpointer data, gpointer) {
    auto* task = static_cast<std::function<void()>*>(data);
    (*task)();
    delete task;
}

}  // namespace

void run_off_main(std::function<void()> task) {
    // One exclusive thread, never freed: it lives as long as the process.
    static GThreadPool* pool = g_thread_pool_new(run_task, nullptr, 1, TRUE, nullptr);
    g_thread_pool_push(pool, new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace norvu::platform::gtk
