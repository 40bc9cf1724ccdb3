#include "platform/platform.hpp"

#include <future>
#include <memory>
#include <mutex>

namespace norvu::platform {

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

void ClipboardNotices::notice() {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> held(mutex_);
        ++count_;
        wake = wake_;
    }
    if (wake) wake();
}

void ClipboardNotices::listen(std::function<void()> wake) {
    std::lock_guard<std::mutex> held(mutex_);
    wake_ = std::move(wake);
}

uint64_t ClipboardNotices::count() const {
    std::lock_guard<std::mutex> held(mutex_);
    return count_;
}

std::optional<Result<std::string>> ClipboardNotices::unchanged() const {
    std::lock_guard<std::mutex> held(mutex_);
    if (!answer_ || answer_at_ != count_) return std::nullopt;
    return answer_;
}

void ClipboardNotices::keep(uint64_t seen, Result<std::string> answer) {
    std::lock_guard<std::mutex> held(mutex_);
    answer_ = std::move(answer);
    answer_at_ = seen;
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
