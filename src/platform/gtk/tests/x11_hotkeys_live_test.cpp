// System-wide hotkeys on a real X server: run under xvfb-run. Keys are
// pressed with xdotool, as a person would press them.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/gtk/gtk_platform.hpp"

namespace norvu::platform::gtk {
namespace {

struct Seen {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(const Hotkey& hotkey, KeyState state) {
        std::lock_guard<std::mutex> held(mutex);
        events.push_back(std::to_string(hotkey.modifiers) + "+" + hotkey.key +
                         (state == KeyState::pressed ? " down" : " up"));
    }
};

TEST(X11Hotkeys, GrabsPressesAndRefusesCombinationsHeldElsewhere) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (xvfb-run)";
    PlatformOptions options;
    options.application_name = "hotkey-test";
    options.bundle_identifier = "com.norvu.hotkeytest";
    int argc = 1;
    char name[] = "x11_hotkeys_live_test";
    char* args[] = {name, nullptr};
    char** argv = args;
    auto made = create_platform(options, argc, argv);
    ASSERT_TRUE(made.has_value()) << made.error();
    Platform& platform = **made;

    // Another client holds Control+Alt+3.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_3), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    Seen seen;
    Result<void> first, again, held, super;
    Handlers handlers;
    handlers.on_setup = [&]() -> Result<void> {
        Hotkeys* hotkeys = platform.hotkeys();
        if (hotkeys == nullptr) return fail("no hotkeys on this display");
        hotkeys->set_handler([&](const Hotkey& hotkey, KeyState state) { seen.add(hotkey, state); });
        first = hotkeys->register_hotkey({k_mod_control | k_mod_alt, "Digit2"});
        again = hotkeys->register_hotkey({k_mod_control | k_mod_alt, "Digit2"});
        held = hotkeys->register_hotkey({k_mod_control | k_mod_alt, "Digit3"});
        super = hotkeys->register_hotkey({k_mod_super | k_mod_alt, "Digit2"});
        std::thread([&platform] {
            // Plain, with NumLock on, with CapsLock on; an unbound combination.
            int status = std::system(
                "xdotool key ctrl+alt+2 && xdotool key Num_Lock key ctrl+alt+2 key Num_Lock && "
                "xdotool key Caps_Lock key ctrl+alt+2 key Caps_Lock && xdotool key ctrl+alt+4 && "
                "xdotool key super+alt+2");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            platform.request_exit(status == 0 ? 0 : 5);
        }).detach();
        return {};
    };
    int code = platform.run(std::move(handlers));
    XCloseDisplay(other);
    ASSERT_EQ(code, 0) << "xdotool failed";
    EXPECT_TRUE(first.has_value()) << first.error();
    EXPECT_FALSE(again.has_value()) << "registered twice";
    ASSERT_FALSE(held.has_value()) << "a grab another client holds";
    EXPECT_NE(held.error().find("BadAccess"), std::string::npos) << held.error();
    EXPECT_TRUE(super.has_value()) << super.error();
    const std::string control_alt = std::to_string(k_mod_control | k_mod_alt);
    const std::string super_alt = std::to_string(k_mod_super | k_mod_alt);
    // Presses are what counts (the handler ignores releases).
    std::vector<std::string> presses;
    for (const auto& event : seen.events) {
        if (event.ends_with(" down")) presses.push_back(event);
    }
    EXPECT_EQ(presses, (std::vector<std::string>{control_alt + "+Digit2 down", control_alt + "+Digit2 down",
                                                 control_alt + "+Digit2 down", super_alt + "+Digit2 down"}));
}

}  // namespace
}  // namespace norvu::platform::gtk
