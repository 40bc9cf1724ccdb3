#include "platform/platform.hpp"

#include <future>

namespace norvu::platform {

void Platform::run_on_main_thread(const std::function<void()>& task) {
    if (is_main_thread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    post_to_main([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

}  // namespace norvu::platform
