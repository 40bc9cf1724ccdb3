#include "platform/headless/headless_platform.hpp"

#include "platform/dirs.hpp"
#include "platform/linux/services.hpp"

#include <algorithm>
#include <cmath>

namespace norvu::platform::headless {

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, WindowSettings settings)
    : platform_(platform), settings_(std::move(settings)) {
    state_.visible = settings_.visible;
    state_.focused = settings_.visible && settings_.focused;
    state_.always_on_top = settings_.always_on_top;
    state_.size = settings_.inner_size;
    double scale = 1.0;
    auto monitors = platform_.monitors();
    if (!monitors.empty()) scale = monitors.front().scale_factor;
    if (settings_.center && !monitors.empty()) {
        const auto& m = monitors.front();
        state_.position = {
            static_cast<int32_t>(m.position.x + (m.size.width - settings_.inner_size.width * scale) / 2),
            static_cast<int32_t>(m.position.y + (m.size.height - settings_.inner_size.height * scale) / 2)};
    } else if (settings_.position) {
        state_.position = {static_cast<int32_t>(std::lround(settings_.position->x * scale)),
                           static_cast<int32_t>(std::lround(settings_.position->y * scale))};
    }
}

Result<void> HeadlessWindow::check(const std::string& operation) {
    auto it = failures_.find(operation);
    if (it != failures_.end()) {
        std::string error = it->second;
        failures_.erase(it);
        return fail(error);
    }
    if (state_.destroyed) return fail("window destroyed");
    return {};
}

void HeadlessWindow::fail_next(const std::string& operation, const std::string& error) {
    std::lock_guard<std::mutex> held(mutex_);
    if (error.empty()) {
        failures_.erase(operation);
    } else {
        failures_[operation] = error;
    }
}

HeadlessWindow::State HeadlessWindow::state() {
    std::lock_guard<std::mutex> held(mutex_);
    return state_;
}

Result<void> HeadlessWindow::show() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("show"));
    state_.visible = true;
    return {};
}

Result<void> HeadlessWindow::hide() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("hide"));
    state_.visible = false;
    state_.focused = false;
    return {};
}

Result<void> HeadlessWindow::set_focus() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("set_focus"));
    state_.focused = true;
    state_.focus_startup_id.clear();
    return {};
}

Result<void> HeadlessWindow::set_focus_for_launch(const std::string& startup_id) {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("set_focus"));
    state_.focused = true;
    state_.focus_startup_id = startup_id;
    return {};
}

Result<bool> HeadlessWindow::is_visible() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("is_visible"));
    return state_.visible;
}

Result<bool> HeadlessWindow::is_minimized() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("is_minimized"));
    return state_.minimized;
}

Result<void> HeadlessWindow::minimize() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("minimize"));
    state_.minimized = true;
    state_.focused = false;
    return {};
}

Result<void> HeadlessWindow::unminimize() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("unminimize"));
    state_.minimized = false;
    return {};
}

Result<void> HeadlessWindow::toggle_maximize() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("toggle_maximize"));
    state_.maximized = !state_.maximized;
    return {};
}

Result<void> HeadlessWindow::toggle_fullscreen() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("toggle_fullscreen"));
    state_.fullscreen = !state_.fullscreen;
    return {};
}

Result<void> HeadlessWindow::request_close() {
    {
        std::lock_guard<std::mutex> held(mutex_);
        NORVU_TRY(check("request_close"));
    }
    WindowEvent event{WindowEventKind::close_requested};
    platform_.deliver_window_event(*this, event);
    if (!event.prevent_close) return destroy();
    return {};
}

Result<void> HeadlessWindow::destroy() {
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (state_.destroyed) return {};
        state_.destroyed = true;
        state_.visible = false;
    }
    WindowEvent event{WindowEventKind::destroyed};
    platform_.deliver_window_event(*this, event);
    platform_.window_destroyed(settings_.label);
    return {};
}

Result<PhysicalPosition> HeadlessWindow::outer_position() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("outer_position"));
    return state_.position;
}

Result<void> HeadlessWindow::set_position(PhysicalPosition position) {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("set_position"));
    state_.position = position;
    return {};
}

Result<PhysicalSize> HeadlessWindow::inner_size() {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("inner_size"));
    double scale = 1.0;
    return PhysicalSize{static_cast<uint32_t>(std::lround(state_.size.width * scale)),
                        static_cast<uint32_t>(std::lround(state_.size.height * scale))};
}

Result<PhysicalSize> HeadlessWindow::outer_size() { return inner_size(); }

Result<void> HeadlessWindow::set_size(LogicalSize size) {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("set_size"));
    state_.size = size;
    return {};
}

Result<double> HeadlessWindow::scale_factor() {
    auto monitor = NORVU_TRY(current_monitor());
    return monitor ? monitor->scale_factor : 1.0;
}

Result<void> HeadlessWindow::set_always_on_top(bool on_top) {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("set_always_on_top"));
    state_.always_on_top = on_top;
    return {};
}

Result<std::optional<Monitor>> HeadlessWindow::current_monitor() {
    PhysicalPosition position;
    {
        std::lock_guard<std::mutex> held(mutex_);
        NORVU_TRY(check("current_monitor"));
        position = state_.position;
    }
    for (const auto& monitor : platform_.monitors()) {
        int64_t right = int64_t{monitor.position.x} + monitor.size.width;
        int64_t bottom = int64_t{monitor.position.y} + monitor.size.height;
        if (position.x >= monitor.position.x && position.x < right && position.y >= monitor.position.y &&
            position.y < bottom)
            return std::optional<Monitor>(monitor);
    }
    return std::optional<Monitor>();
}

Result<void> HeadlessWindow::edit(EditAction action) {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("edit"));
    state_.edits.push_back(action);
    return {};
}

Result<void> HeadlessWindow::emit(const std::string& event, std::string payload_json) {
    std::lock_guard<std::mutex> held(mutex_);
    NORVU_TRY(check("emit"));
    state_.events.push_back({event, std::move(payload_json)});
    return {};
}

HeadlessPlatform::HeadlessPlatform() : main_thread_(std::this_thread::get_id()) {
    monitors_.push_back({"headless-0", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0});
}

void HeadlessPlatform::install(Handlers handlers) {
    std::lock_guard<std::mutex> held(mutex_);
    handlers_ = guard_handlers(std::move(handlers));
}

int HeadlessPlatform::run(Handlers handlers) {
    install(std::move(handlers));
    if (handlers_.on_setup) {
        if (auto done = handlers_.on_setup(); !done) return 101;
    }
    if (handlers_.on_run_event) handlers_.on_run_event({RunEventKind::ready});
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> held(mutex_);
            wake_.wait(held, [this] { return !tasks_.empty() || exit_code_; });
            if (tasks_.empty() && exit_code_) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
    if (handlers_.on_run_event) {
        handlers_.on_run_event({RunEventKind::exit_requested});
        handlers_.on_run_event({RunEventKind::exit});
    }
    return *exit_code_;
}

bool HeadlessPlatform::request_exit(int code) {
    std::lock_guard<std::mutex> held(mutex_);
    if (!loop_running_) return false;
    if (!exit_code_) exit_code_ = code;
    wake_.notify_all();
    return true;
}

void HeadlessPlatform::post_to_main(std::function<void()> task) {
    std::lock_guard<std::mutex> held(mutex_);
    tasks_.push_back(std::move(task));
    wake_.notify_all();
}

void HeadlessPlatform::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> held(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void HeadlessPlatform::set_asset_handler(AssetHandler handler) {
    std::lock_guard<std::mutex> held(mutex_);
    asset_handler_ = std::move(handler);
}

AssetHandler HeadlessPlatform::asset_handler() {
    std::lock_guard<std::mutex> held(mutex_);
    return asset_handler_;
}

Result<std::shared_ptr<Window>> HeadlessPlatform::create_window(const WindowSettings& settings) {
    std::shared_ptr<HeadlessWindow> window;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (!create_failure_.empty()) {
            std::string error = std::move(create_failure_);
            create_failure_.clear();
            return fail(error);
        }
        for (const auto& existing : windows_) {
            if (existing->label() == settings.label)
                return fail("a window with label `" + settings.label + "` already exists");
        }
    }
    window = std::make_shared<HeadlessWindow>(*this, settings);
    std::lock_guard<std::mutex> held(mutex_);
    windows_.push_back(window);
    return std::shared_ptr<Window>(window);
}

std::shared_ptr<Window> HeadlessPlatform::get_window(const std::string& label) { return window(label); }

std::shared_ptr<HeadlessWindow> HeadlessPlatform::window(const std::string& label) {
    std::lock_guard<std::mutex> held(mutex_);
    for (const auto& window : windows_) {
        if (window->label() == label) return window;
    }
    return nullptr;
}

std::vector<std::shared_ptr<Window>> HeadlessPlatform::windows() {
    std::lock_guard<std::mutex> held(mutex_);
    return {windows_.begin(), windows_.end()};
}

void HeadlessPlatform::window_destroyed(const std::string& label) {
    std::lock_guard<std::mutex> held(mutex_);
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->label() == label; }),
                   windows_.end());
}

void HeadlessPlatform::deliver_window_event(HeadlessWindow& window, WindowEvent& event) {
    std::function<void(Window&, WindowEvent&)> handler;
    {
        std::lock_guard<std::mutex> held(mutex_);
        handler = handlers_.on_window_event;
    }
    if (handler) handler(window, event);
}

Result<void> HeadlessPlatform::set_menu_bar(const MenuBar& menu) {
    std::lock_guard<std::mutex> held(mutex_);
    menu_bar_ = menu;
    return {};
}

std::optional<MenuBar> HeadlessPlatform::menu_bar() {
    std::lock_guard<std::mutex> held(mutex_);
    return menu_bar_;
}

void HeadlessPlatform::show_alert(const Alert& alert) {
    std::lock_guard<std::mutex> held(mutex_);
    alerts_.push_back(alert);
}

std::vector<Alert> HeadlessPlatform::alerts() {
    std::lock_guard<std::mutex> held(mutex_);
    return alerts_;
}

std::optional<int> HeadlessPlatform::exit_code() {
    std::lock_guard<std::mutex> held(mutex_);
    return exit_code_;
}

void HeadlessPlatform::send_ipc(IpcRequest request) {
    std::function<void(IpcRequest)> handler;
    {
        std::lock_guard<std::mutex> held(mutex_);
        handler = handlers_.on_ipc;
    }
    if (handler) handler(std::move(request));
}

void HeadlessPlatform::press_close(const std::string& label) {
    if (auto target = window(label)) (void)target->request_close();
}

void HeadlessPlatform::drag_window(const std::string& label, PhysicalPosition position) {
    auto target = window(label);
    if (!target) return;
    {
        std::lock_guard<std::mutex> held(target->mutex_);
        target->state_.position = position;
    }
    WindowEvent event{WindowEventKind::moved};
    event.position = position;
    deliver_window_event(*target, event);
}

std::vector<Monitor> HeadlessPlatform::monitors() {
    std::lock_guard<std::mutex> held(mutex_);
    return monitors_;
}

void HeadlessPlatform::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard<std::mutex> held(mutex_);
    monitors_ = std::move(monitors);
}

Result<PhysicalPosition> HeadlessPlatform::cursor_position() {
    std::lock_guard<std::mutex> held(mutex_);
    return cursor_;
}

void HeadlessPlatform::set_cursor(PhysicalPosition position) {
    std::lock_guard<std::mutex> held(mutex_);
    cursor_ = position;
}

Result<std::optional<std::string>> HeadlessPlatform::read_clipboard_text() {
    std::lock_guard<std::mutex> held(mutex_);
    ++clipboard_reads_;
    if (!clipboard_read_failure_.empty()) return fail(clipboard_read_failure_);
    return clipboard_;
}

namespace {

// A connection that hears of changes: a read with none since the last is
// answered from memory.
class HeardClipboard final : public ClipboardConnection {
public:
    HeardClipboard(HeadlessPlatform& platform, std::shared_ptr<ClipboardNotices> notices)
        : platform_(platform), notices_(std::move(notices)) {}
    Result<std::string> read_text() override {
        platform_.count_clipboard_ask();
        if (auto same = notices_->unchanged()) return std::move(*same);
        uint64_t seen = notices_->count();
        auto text = platform_.read_clipboard_text();
        Result<std::string> answer = !text    ? Result<std::string>(std::unexpected(text.error()))
                                     : !*text ? fail("the clipboard holds no text")
                                              : Result<std::string>(std::move(**text));
        notices_->keep(seen, answer);
        return answer;
    }
    bool on_change(std::function<void()> wake) override {
        notices_->listen(std::move(wake));
        return true;
    }
    bool answers_from_memory() override { return notices_->fresh(); }

private:
    HeadlessPlatform& platform_;
    std::shared_ptr<ClipboardNotices> notices_;
};

}  // namespace

Result<std::unique_ptr<ClipboardConnection>> HeadlessPlatform::open_clipboard() {
    std::shared_ptr<ClipboardNotices> notices;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (!clipboard_open_failure_.empty()) return fail(clipboard_open_failure_);
        if (hear_clipboard_changes_) {
            notices = std::make_shared<ClipboardNotices>();
            clipboard_listeners_.push_back(notices);
        }
    }
    if (notices) return std::unique_ptr<ClipboardConnection>(std::make_unique<HeardClipboard>(*this, notices));
    return Platform::open_clipboard();
}

int HeadlessPlatform::clipboard_asks() {
    std::lock_guard<std::mutex> held(mutex_);
    return clipboard_asks_;
}

void HeadlessPlatform::count_clipboard_ask() {
    std::lock_guard<std::mutex> held(mutex_);
    ++clipboard_asks_;
}

void HeadlessPlatform::hear_clipboard_changes() {
    std::lock_guard<std::mutex> held(mutex_);
    hear_clipboard_changes_ = true;
}

void HeadlessPlatform::fail_clipboard_open(const std::string& error) {
    std::lock_guard<std::mutex> held(mutex_);
    clipboard_open_failure_ = error;
}

void HeadlessPlatform::fail_clipboard_reads(const std::string& error) {
    std::lock_guard<std::mutex> held(mutex_);
    clipboard_read_failure_ = error;
}

int HeadlessPlatform::clipboard_reads() {
    std::lock_guard<std::mutex> held(mutex_);
    return clipboard_reads_;
}

void HeadlessPlatform::set_clipboard(std::optional<std::string> text) {
    std::vector<std::shared_ptr<ClipboardNotices>> listeners;
    {
        std::lock_guard<std::mutex> held(mutex_);
        clipboard_ = std::move(text);
        for (const auto& weak : clipboard_listeners_) {
            if (auto notices = weak.lock()) listeners.push_back(std::move(notices));
        }
    }
    // Outside the lock: a listener may read at once.
    for (const auto& notices : listeners) notices->notice();
}

void HeadlessPlatform::fail_next_create(const std::string& error) {
    std::lock_guard<std::mutex> held(mutex_);
    create_failure_ = error;
}

void HeadlessPlatform::set_loop_running(bool running) {
    std::lock_guard<std::mutex> held(mutex_);
    loop_running_ = running;
}

std::shared_ptr<Keychain> HeadlessPlatform::keychain(const std::string&) { return keychain_; }

std::shared_ptr<Autostart> HeadlessPlatform::autostart(const AutostartOptions& options) {
    autostart_->set_options(options);
    return autostart_;
}

Result<std::string> HeadlessPlatform::download_folder() { return download_dir(); }

// The real client: tests of the HTTP road talk to local servers.
Result<std::shared_ptr<HttpClient>> HeadlessPlatform::http_client(const HttpClientOptions& options) {
    return linux::curl_client(options);
}

}  // namespace norvu::platform::headless
