#include "platform/headless/headless_hotkeys.hpp"

#include <utility>

namespace norvu::platform::headless {

void HeadlessHotkeys::set_handler(std::function<void(const Hotkey&, KeyState)> handler) {
    std::lock_guard<std::mutex> held(mutex_);
    handler_ = std::move(handler);
}

Result<void> HeadlessHotkeys::register_hotkey(const Hotkey& hotkey) {
    std::lock_guard<std::mutex> held(mutex_);
    if (elsewhere_.contains(hotkey)) return fail("the key combination is grabbed by another client");
    if (!registered_.insert(hotkey).second) return fail("the key combination is already registered");
    return {};
}

Result<void> HeadlessHotkeys::unregister_all() {
    std::lock_guard<std::mutex> held(mutex_);
    if (!unregister_failure_.empty()) return fail(std::exchange(unregister_failure_, {}));
    registered_.clear();
    return {};
}

std::vector<Hotkey> HeadlessHotkeys::registered() {
    std::lock_guard<std::mutex> held(mutex_);
    return {registered_.begin(), registered_.end()};
}

void HeadlessHotkeys::hold_elsewhere(const Hotkey& hotkey) {
    std::lock_guard<std::mutex> held(mutex_);
    elsewhere_.insert(hotkey);
}

void HeadlessHotkeys::fail_next_unregister(std::string error) {
    std::lock_guard<std::mutex> held(mutex_);
    unregister_failure_ = std::move(error);
}

void HeadlessHotkeys::press(const Hotkey& hotkey, KeyState state) {
    std::function<void(const Hotkey&, KeyState)> handler;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (!registered_.contains(hotkey)) return;
        handler = handler_;
    }
    if (handler) handler(hotkey, state);
}

}  // namespace norvu::platform::headless
