#include "clipboard/watcher.hpp"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "windows/main_panel.hpp"
#include "core/events.hpp"
#include "clipboard/detection.hpp"
#include "windows/float_notify.hpp"
#include "core/log.hpp"
#include "platform/process.hpp"

namespace norvu::clipboard {

using core::log_line;
namespace {

using nlohmann::json;

std::string json_text(const std::string& value) {
    // Invalid UTF-8 (possible from a raw clipboard) becomes U+FFFD rather
    // than losing the event.
    return json(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string serialize_clipboard_payload(const ClipboardPayload& payload) {
    return "{\"content\":" + json_text(payload.content) + ",\"kind\":" + json_text(payload.kind) + "}";
}

void emit_clipboard_detected(core::App& app, const ClipboardPayload& payload) {
    core::emit_to_all(app, k_clipboard_detected, serialize_clipboard_payload(payload));
}

std::optional<ClipboardPayload> classify_clipboard_text(const std::string& text,
                                                        const std::vector<std::string>& hosts) {
    if (auto link = detect_share_link(text, hosts)) return ClipboardPayload{std::string(*link), "link"};
    if (detect_markdown(text)) return ClipboardPayload{text, "markdown"};
    return std::nullopt;
}

WatchedStates watched_states(core::App& app) {
    return {app.state<AppSettingsState>().cell, app.state<ShareHostsState>().cell, app.state<ClipboardState>().cell};
}

ClipboardWatcher::ClipboardWatcher(std::weak_ptr<core::App> app, WatchedStates states,
                                   std::unique_ptr<platform::ClipboardConnection> clipboard, Emit emit)
    : app_(std::move(app)), states_(std::move(states)), clipboard_(std::move(clipboard)), emit_(std::move(emit)) {}

bool ClipboardWatcher::run_cycle() {
    auto app = app_.lock();
    if (!app) return false;
    AppSettings settings;
    {
        auto held = states_.settings->lock();
        // A poisoned lock counts as the start values: all on.
        if (!held.poisoned()) settings = *held;
    }
    if (!settings.clipboard_listening) return true;

    auto text = clipboard_->read_text();
    if (!text) {
        ++failures_;
        if (failures_ == 1 || failures_ % 20 == 0)
            log_line("[clipboard] 读取失败 (第" + std::to_string(failures_) + "次): " + text.error());
        return true;
    }
    failures_ = 0;
    // The cheap road: an unchanged text costs this one comparison.
    if (*text == last_text_) return true;
    last_text_ = std::move(*text);

    std::vector<std::string> hosts;
    {
        auto held = states_.hosts->lock();
        if (!held.poisoned()) hosts = *held;
    }
    auto payload = classify_clipboard_text(last_text_, hosts);
    if (!payload) return true;

    {
        auto held = states_.latest->lock();
        if (!held.poisoned()) *held = *payload;
    }
    emit_(*app, *payload);

    if (!settings.float_notify) return true;
    if (payload->kind == "link") {
        windows::show_convert_panel(*app);
    } else {
        windows::raise_float_notify(*app);
    }
    return true;
}

void watch_clipboard(core::AppHandle app, WatchedStates states, std::chrono::milliseconds interval,
                     std::stop_token stop) {
    auto clipboard = app->platform().open_clipboard();
    if (!clipboard) {
        log_line("[clipboard] 初始化失败: " + clipboard.error());
        return;
    }
    // A change of the clipboard's owner ends the pause at once; the pause
    // itself stays as the safety net, and on a connection that hears of
    // changes a cycle with nothing copied is answered from memory.
    struct Wake {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool noticed = false;
    };
    auto wake = std::make_shared<Wake>();
    (*clipboard)->on_change([wake] {
        {
            std::lock_guard<std::mutex> held(wake->mutex);
            wake->noticed = true;
        }
        wake->changed.notify_one();
    });
    ClipboardWatcher watcher(app, std::move(states), std::move(*clipboard));
    app.reset();
    for (;;) {
        {
            std::unique_lock<std::mutex> held(wake->mutex);
            wake->changed.wait_for(held, stop, interval, [&] { return wake->noticed; });
            wake->noticed = false;
        }
        if (stop.stop_requested() || !watcher.run_cycle()) return;
    }
}

void start_clipboard_watcher(core::App& app, std::chrono::milliseconds interval) {
    try {
        std::thread thread(watch_clipboard, app.handle(), watched_states(app), interval, std::stop_token{});
        platform::name_thread(thread, "clipboard");
        thread.detach();
    } catch (const std::system_error& error) {
        log_line(std::string("[clipboard] 初始化失败: ") + error.what());
    }
}

}  // namespace norvu::clipboard
