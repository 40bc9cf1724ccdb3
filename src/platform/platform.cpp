#include "platform/platform.hpp"

#include <cstdio>
#include <exception>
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

bool ClipboardNotices::fresh() const {
    std::lock_guard<std::mutex> held(mutex_);
    return answer_ && answer_at_ == count_;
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
        auto text = NORVU_TRY(platform_.read_clipboard_text());
        if (!text) return fail("the clipboard holds no text");
        return std::move(*text);
    }

private:
    Platform& platform_;
};

}  // namespace

namespace {

std::string exception_text(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown exception";
    }
}

// A JSON string of `text`.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static constexpr char k_hex[] = "0123456789abcdef";
            out += "\\u00";
            out += k_hex[c >> 4];
            out += k_hex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

template <class F>
void logged(const char* what, F&& call) {
    try {
        call();
    } catch (...) {
        std::fprintf(stderr, "[platform] %s: %s\n", what, exception_text(std::current_exception()).c_str());
    }
}

}  // namespace

void call_guarded(const char* what, const std::function<void()>& call) { logged(what, call); }

Handlers guard_handlers(Handlers handlers) {
    Handlers guarded;
    if (auto on_ipc = std::move(handlers.on_ipc)) {
        guarded.on_ipc = [on_ipc = std::move(on_ipc)](IpcRequest request) {
            auto responder = request.responder;
            std::string command = request.command;
            try {
                on_ipc(std::move(request));
            } catch (...) {
                // The responder answers once: a request answered before the
                // throw keeps its answer.
                if (responder)
                    responder->reject(
                        json_string("command `" + command + "` failed: " + exception_text(std::current_exception())));
            }
        };
    }
    if (auto on_setup = std::move(handlers.on_setup)) {
        guarded.on_setup = [on_setup = std::move(on_setup)]() -> Result<void> {
            try {
                return on_setup();
            } catch (...) {
                return fail("set-up failed: " + exception_text(std::current_exception()));
            }
        };
    }
    if (auto on_menu_event = std::move(handlers.on_menu_event)) {
        guarded.on_menu_event = [on_menu_event = std::move(on_menu_event)](const std::string& id) {
            logged("menu item", [&] { on_menu_event(id); });
        };
    }
    if (auto on_window_event = std::move(handlers.on_window_event)) {
        guarded.on_window_event = [on_window_event = std::move(on_window_event)](Window& window, WindowEvent& event) {
            logged("window event", [&] { on_window_event(window, event); });
        };
    }
    if (auto on_run_event = std::move(handlers.on_run_event)) {
        guarded.on_run_event = [on_run_event = std::move(on_run_event)](const RunEvent& event) {
            logged("run event", [&] { on_run_event(event); });
        };
    }
    // A predicate that throws streams nothing: the body comes whole.
    if (auto streams_bytes = std::move(handlers.streams_bytes)) {
        guarded.streams_bytes = [streams_bytes = std::move(streams_bytes)](const std::string& command,
                                                                           const std::string& name) {
            bool streams = false;
            logged("body road", [&] { streams = streams_bytes(command, name); });
            return streams;
        };
    }
    return guarded;
}

Result<std::unique_ptr<ClipboardConnection>> Platform::open_clipboard() {
    return std::unique_ptr<ClipboardConnection>(std::make_unique<PolledClipboard>(*this));
}

std::optional<Monitor> Platform::primary_monitor() {
    auto all = monitors();
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace norvu::platform
