#include "platform/platform.hpp"

#include <future>
#include <memory>
#include <mutex>

namespace norvu::platform {

void Platform::run_on_main_thread(const std::function<void()>& task) {
    if (is_main_thread()) {
        task();
        return;
    }
    // A backend drops queued tasks once its loop has ended. Completion is
    // therefore also tied to the task's destruction: a task destroyed unrun
    // wakes the waiter instead of leaving it blocked for ever.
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
    post_to_main([&task, completion = std::move(completion)] {
        task();
        completion->finish();
    });
    finished.wait();
}

namespace {

class PolledClipboard final : public ClipboardConnection {
public:
    explicit PolledClipboard(Platform& platform) : platform_(platform) {}
    Result<std::string> read_text() override {
        auto text = platform_.read_clipboard_text();
        if (!text) return std::unexpected(text.error());
        if (!*text) return fail("the clipboard holds no text");
        return std::move(**text);
    }

private:
    Platform& platform_;
};

}  // namespace

Result<std::unique_ptr<ClipboardConnection>> Platform::open_clipboard() {
    return std::unique_ptr<ClipboardConnection>(std::make_unique<PolledClipboard>(*this));
}

std::optional<Monitor> Platform::primary_monitor() {
    auto all = monitors();
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace norvu::platform
