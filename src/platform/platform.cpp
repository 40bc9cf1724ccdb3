#include "platform/platform.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace norvu::platform {

std::string json_string_literal(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string joined_json(const JsonWithStrings& value) {
    std::string out;
    for (std::size_t i = 0; i < value.parts.size(); ++i) {
        out.append(value.parts[i]);
        if (i < value.strings.size()) out.append(json_string_literal(value.strings[i]));
    }
    return out;
}

void post_and_wait(const std::function<void(std::function<void()>)>& post, const std::function<void()>& task) {
    // Completion is tied to the posted task's destruction as well: a task
    // destroyed unrun wakes the waiter.
    struct Completion {
        std::promise<void> done;
        std::once_flag once;
        void finish() {
            std::call_once(once, [this] { done.set_value(); });
        }
        ~Completion() { finish(); }
    };
    auto completion = std::make_shared<Completion>();
    auto finished = completion->done.get_future();
    post([&task, completion = std::move(completion)] {
        task();
        completion->finish();
    });
    finished.wait();
}

void Platform::run_on_main_thread(const std::function<void()>& task) {
    if (is_main_thread()) {
        task();
        return;
    }
    post_and_wait([this](std::function<void()> posted) { post_to_main(std::move(posted)); }, task);
}

std::optional<Monitor> Platform::primary_monitor() {
    auto all = monitors();
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace norvu::platform
