#pragma once

// The clipboard watcher: a thread that reads the clipboard's text when its
// owner changes and every 500 ms besides, classifies each changed text, stores and announces a detection and
// brings the main panel (link) or the reminder (Markdown) forward.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <stop_token>
#include <string>

#include "core/app.hpp"
#include "clipboard/states.hpp"
#include "core/settings.hpp"
#include "platform/clipboard.hpp"

namespace norvu::clipboard {

inline constexpr std::chrono::milliseconds k_clipboard_poll_interval{500};
inline constexpr const char* k_clipboard_detected = "clipboard-detected";

// {"content":...,"kind":...}, compact, members in this order.
std::string serialize_clipboard_payload(const ClipboardPayload& payload);
// The same text with the two strings held apart, unescaped.
platform::JsonWithStrings clipboard_payload_json(ClipboardPayload payload);

// "clipboard-detected" to every page; failures are dropped.
void emit_clipboard_detected(core::App& app, const ClipboardPayload& payload);

// The classification of one changed text: a share link first, else Markdown.
std::optional<ClipboardPayload> classify_clipboard_text(const std::string& text, const std::vector<std::string>& hosts);

// The three states the watcher shares with the commands.
struct WatchedStates {
    core::SharedCell<core::AppSettings> settings;
    core::SharedCell<std::vector<std::string>> hosts;
    core::SharedCell<std::optional<ClipboardPayload>> latest;
};

WatchedStates watched_states(core::App& app);

class ClipboardWatcher {
public:
    using Emit = std::function<void(core::App&, const ClipboardPayload&)>;

    ClipboardWatcher(std::weak_ptr<core::App> app, WatchedStates states,
                     std::unique_ptr<platform::ClipboardConnection> clipboard, Emit emit = emit_clipboard_detected);

    // One cycle, without its pause. False once the application is gone.
    bool run_cycle();

    // How many of the cycles after the last one are bound to end as it did,
    // so that the thread may sleep through them: while the connection would
    // answer from memory, every cycle after a text ends at the comparison
    // (nullopt: all of them, until something is copied), and after a failed
    // read each one only counts a failure, up to the next one that is logged.
    // Otherwise none.
    std::optional<uint32_t> foregone_cycles();
    // Accounts for `cycles` foregone cycles slept through; with listening
    // off by now they read nothing.
    void pass_foregone_cycles(uint32_t cycles);

private:
    // Weak: the application owns the watcher's world, not the other way
    // round; a cycle holds it only while it runs.
    std::weak_ptr<core::App> app_;
    WatchedStates states_;
    std::unique_ptr<platform::ClipboardConnection> clipboard_;
    Emit emit_;
    std::string last_text_;
    uint32_t failures_ = 0;
    enum class LastRead { none, text, failure } last_read_ = LastRead::none;
};

// The thread body: opens the clipboard, then pauses `interval` before every
// cycle, or less when the clipboard tells of a change. Foregone cycles are
// slept through and accounted for when the thread next wakes, so a watcher
// with nothing new on the clipboard does not wake at all. Returns only when
// the clipboard cannot be opened, when the application has ended (seen at
// the next cycle), or when `stop` is requested (the program never does;
// tests do).
void watch_clipboard(core::AppHandle app, WatchedStates states, std::chrono::milliseconds interval,
                     std::stop_token stop = {});

// Starts watch_clipboard on a detached thread of its own.
void start_clipboard_watcher(core::App& app, std::chrono::milliseconds interval = k_clipboard_poll_interval);

}  // namespace norvu::clipboard
