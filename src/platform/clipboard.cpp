/*
 * Counts clipboard change notices and keeps the last read's answer with the count its read began
 * at, so a read with no notice since can reuse it; the default connection asks the platform on
 * every read.
 */
#include "platform/clipboard.hpp"

#include <memory>
#include <mutex>

#include "platform/platform.hpp"

namespace norvu::platform {

void ClipboardNotices::notice() {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> held(mutex_);
        ++count_;
        // The listener is copied and called outside the lock, so a wake that calls count() does
        // not deadlock.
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

bool ClipboardNotices::fresh() const {
    std::lock_guard<std::mutex> held(mutex_);
    return answer_ && answer_at_ == count_;
}

// With seen 3 and a notice during the read, count_ is 4, so the kept answer is stale at once.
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
        // No text from the platform is worded here as a failure.
        auto text = NORVU_TRY(platform_.read_clipboard_text());
        if (!text) return fail("the clipboard holds no text");
        return std::move(*text);
    }

private:
    Platform& platform_;
};

}  // namespace

Result<std::unique_ptr<ClipboardConnection>> Platform::open_clipboard() {
    return std::unique_ptr<ClipboardConnection>(std::make_unique<PolledClipboard>(*this));
}

}  // namespace norvu::platform
