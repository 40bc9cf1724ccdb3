#pragma once

// Test double of the system-wide hotkeys: grabs are a set, combinations can
// be marked as held by another client, and a test presses keys by hand.

#include <mutex>
#include <set>

#include "platform/hotkeys.hpp"

namespace norvu::platform::headless {

class HeadlessHotkeys final : public Hotkeys {
public:
    void set_handler(std::function<void(const Hotkey&, KeyState)> handler) override;
    Result<void> register_hotkey(const Hotkey& hotkey) override;
    Result<void> unregister_all() override;
    std::vector<Hotkey> registered() override;

    // Another client holds this combination.
    void hold_elsewhere(const Hotkey& hotkey);
    // The next unregister_all fails with `error`.
    void fail_next_unregister(std::string error);
    // Delivers a key event as the desktop would: only for a registered hotkey.
    void press(const Hotkey& hotkey, KeyState state = KeyState::pressed);

private:
    std::mutex mutex_;
    std::function<void(const Hotkey&, KeyState)> handler_;
    std::set<Hotkey> registered_;
    std::set<Hotkey> elsewhere_;
    std::string unregister_failure_;
};

}  // namespace norvu::platform::headless
