#include "clipboard/watcher.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

platform::JsonWithStrings clipboard_payload_json(ClipboardPayload payload) {
    return {{"{\"content\":", ",\"kind\":", "}"}, {std::move(payload.content), std::move(payload.kind)}};
}

std::string serialize_clipboard_payload(const ClipboardPayload& payload) {
    return platform::joined_json(clipboard_payload_json(payload));
}

void emit_clipboard_detected(core::App& app, const ClipboardPayload& payload) {
    // The text may be tens of MB: it goes to each window unescaped.
    core::emit_to_all(app, k_clipboard_detected, clipboard_payload_json(payload));
}

std::optional<ClipboardPayload> classify_clipboard_text(const std::string& text,
                                                        const std::vector<std::string>& hosts) {
    if (auto link = detect_share_link(text, hosts)) return ClipboardPayload{std::string(*link), "link"};
    if (detect_markdown(text)) return ClipboardPayload{text, "markdown"};
    return std::nullopt;
}

WatchedStates watched_states(core::App& app) {
    return {app.state<core::AppSettingsState>().cell, app.state<ShareHostsState>().cell,
            app.state<ClipboardState>().cell};
}

ClipboardWatcher::ClipboardWatcher(std::weak_ptr<core::App> app, WatchedStates states,
                                   std::unique_ptr<platform::ClipboardConnection> clipboard, Emit emit)
    : app_(std::move(app)), states_(std::move(states)), clipboard_(std::move(clipboard)), emit_(std::move(emit)) {}

bool ClipboardWatcher::run_cycle() {
    auto app = app_.lock();
    if (!app) return false;
    core::AppSettings settings;
    {
        auto held = states_.settings->lock();
        // A poisoned lock counts as the start values: all on.
        if (!held.poisoned()) settings = *held;
    }
    last_read_ = LastRead::none;
    if (!settings.clipboard_listening) return true;

    auto text = clipboard_->read_text();
    // A connection that could not stop at the bound has read it all: still
    // nothing of it is kept or announced.
    if (text && text->size() > platform::k_clipboard_text_bound) text = fail(platform::k_text_past_bound);
    if (!text) {
        last_read_ = LastRead::failure;
        ++failures_;
        if (failures_ == 1 || failures_ % 20 == 0)
            log_line("[clipboard] 读取失败 (第" + std::to_string(failures_) + "次): " + text.error());
        return true;
    }
    failures_ = 0;
    last_read_ = LastRead::text;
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

std::optional<uint32_t> ClipboardWatcher::foregone_cycles() {
    if (last_read_ == LastRead::none || !clipboard_->answers_from_memory()) return 0;
    if (last_read_ == LastRead::text) return std::nullopt;
    // The failures logged are the 1st and every 20th; failures_ >= 1 here.
    return 19 - failures_ % 20;
}

void ClipboardWatcher::pass_foregone_cycles(uint32_t cycles) {
    if (cycles == 0 || last_read_ != LastRead::failure) return;
    {
        auto held = states_.settings->lock();
        if (!held.poisoned() && !held->clipboard_listening) return;
    }
    failures_ += cycles;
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
    using Clock = std::chrono::steady_clock;
    auto last_cycle = Clock::now();
    uint32_t foregone = 0;
    for (;;) {
        // A notice that comes after this look is still seen by the wait.
        auto ahead = watcher.foregone_cycles();
        {
            std::unique_lock<std::mutex> held(wake->mutex);
            auto noticed = [&] { return wake->noticed; };
            if (ahead) {
                foregone = *ahead;
                wake->changed.wait_until(held, stop, last_cycle + interval * (int64_t{foregone} + 1), noticed);
            } else {
                foregone = UINT32_MAX;
                wake->changed.wait(held, stop, noticed);
            }
            wake->noticed = false;
        }
        if (stop.stop_requested()) return;
        // The cycles that would have run by now, had the thread woken for each.
        auto elapsed = (Clock::now() - last_cycle) / interval;
        watcher.pass_foregone_cycles(static_cast<uint32_t>(std::min<int64_t>(elapsed, foregone)));
        if (!watcher.run_cycle()) return;
        last_cycle = Clock::now();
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
