#pragma once

// System-wide hotkeys. A hotkey is a set of modifiers and one key; the
// backend grabs it for the whole desktop and reports presses and releases.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

enum Modifier : uint8_t {
    k_mod_shift = 1 << 0,
    k_mod_control = 1 << 1,
    k_mod_alt = 1 << 2,
    k_mod_super = 1 << 3,
};

// `key` is a key code name as pages write it ("KeyA", "Digit1", "Numpad0",
// "F1"...).
struct Hotkey {
    uint8_t modifiers = 0;
    std::string key;
    auto operator<=>(const Hotkey&) const = default;
};

enum class KeyState { pressed, released };

class Hotkeys {
public:
    virtual ~Hotkeys() = default;
    // One handler for every hotkey registered here; called on the main thread.
    virtual void set_handler(std::function<void(const Hotkey&, KeyState)> handler) = 0;
    // Fails when the combination is held by another client or already
    // registered here.
    virtual Result<void> register_hotkey(const Hotkey& hotkey) = 0;
    virtual Result<void> unregister_all() = 0;
    virtual std::vector<Hotkey> registered() = 0;
};

}  // namespace norvu::platform
