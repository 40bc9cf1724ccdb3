// System-wide hotkeys on X11: passive key grabs on the root window, one for
// every combination of the lock modifiers (CapsLock, NumLock), so a hotkey
// works whatever their state. Key events are picked from GDK's event stream
// before GDK sees them.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <map>
#include <set>

#include "platform/gtk/desktop_facilities.hpp"
#include "platform/guard.hpp"

namespace norvu::platform::gtk {
namespace {

KeySym keysym_of(const std::string& key) {
    if (key.size() == 4 && key.starts_with("Key")) return XK_a + (key[3] - 'A');
    if (key.size() == 6 && key.starts_with("Digit")) return XK_0 + (key[5] - '0');
    if (key.size() == 7 && key.starts_with("Numpad")) return XK_KP_0 + (key[6] - '0');
    if (key.size() >= 2 && key[0] == 'F') return XK_F1 + (std::stoi(key.substr(1)) - 1);
    return NoSymbol;
}

unsigned x_modifiers(uint8_t modifiers) {
    unsigned mask = 0;
    if (modifiers & k_mod_shift) mask |= ShiftMask;
    if (modifiers & k_mod_control) mask |= ControlMask;
    if (modifiers & k_mod_alt) mask |= Mod1Mask;
    if (modifiers & k_mod_super) mask |= Mod4Mask;
    return mask;
}

class X11Hotkeys final : public Hotkeys {
public:
    explicit X11Hotkeys(GdkDisplay* display)
        : gdk_display_(display), display_(gdk_x11_display_get_xdisplay(display)), root_(DefaultRootWindow(display_)) {
        num_lock_ = num_lock_mask();
        gdk_window_add_filter(nullptr, &X11Hotkeys::filter, this);
    }
    ~X11Hotkeys() override {
        gdk_window_remove_filter(nullptr, &X11Hotkeys::filter, this);
        (void)unregister_all();
    }

    void set_handler(std::function<void(const Hotkey&, KeyState)> handler) override { handler_ = std::move(handler); }

    Result<void> register_hotkey(const Hotkey& hotkey) override {
        KeySym sym = keysym_of(hotkey.key);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0) return fail("这个键盘布局没有按键 " + hotkey.key);
        Grab grab{code, x_modifiers(hotkey.modifiers)};
        if (grabs_.contains(grab)) return fail("该组合已注册");
        // A grab another client holds answers BadAccess, which the trap
        // catches instead of the default handler ending the program.
        gdk_x11_display_error_trap_push(gdk_display_);
        for (unsigned variant : lock_variants())
            XGrabKey(display_, code, grab.mask | variant, root_, False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        int error = gdk_x11_display_error_trap_pop(gdk_display_);
        if (error != 0) {
            ungrab(grab);
            return fail(error == BadAccess ? "该组合已被其他程序占用 (BadAccess)"
                                           : "注册热键失败 (X error " + std::to_string(error) + ")");
        }
        grabs_.emplace(grab, hotkey);
        return {};
    }

    Result<void> unregister_all() override {
        for (const auto& entry : grabs_) ungrab(entry.first);
        grabs_.clear();
        XFlush(display_);
        return {};
    }

    std::vector<Hotkey> registered() override {
        std::vector<Hotkey> out;
        for (const auto& entry : grabs_) out.push_back(entry.second);
        return out;
    }

private:
    struct Grab {
        KeyCode code;
        unsigned mask;
        auto operator<=>(const Grab&) const = default;
    };

    std::vector<unsigned> lock_variants() const { return {0, LockMask, num_lock_, LockMask | num_lock_}; }

    void ungrab(const Grab& grab) {
        gdk_x11_display_error_trap_push(gdk_display_);
        for (unsigned variant : lock_variants()) XUngrabKey(display_, grab.code, grab.mask | variant, root_);
        gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    }

    unsigned num_lock_mask() const {
        unsigned mask = Mod2Mask;
        XModifierKeymap* map = XGetModifierMapping(display_);
        if (map == nullptr) return mask;
        KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
        for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
        return mask;
    }

    static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11Hotkeys*>(data);
        auto* event = static_cast<XEvent*>(raw);
        if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
        unsigned mask = event->xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        auto it = self->grabs_.find(Grab{static_cast<KeyCode>(event->xkey.keycode), mask});
        if (it == self->grabs_.end()) return GDK_FILTER_CONTINUE;
        if (self->handler_) {
            Hotkey hotkey = it->second;  // the handler may replace the grabs
            KeyState state = event->type == KeyPress ? KeyState::pressed : KeyState::released;
            auto handler = self->handler_;
            call_guarded("hotkey", [&] { handler(hotkey, state); });
        }
        return GDK_FILTER_REMOVE;
    }

    GdkDisplay* gdk_display_;
    Display* display_;
    Window root_;
    unsigned num_lock_ = Mod2Mask;
    std::function<void(const Hotkey&, KeyState)> handler_;
    std::map<Grab, Hotkey> grabs_;
};

}  // namespace

std::unique_ptr<Hotkeys> make_x11_hotkeys() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return std::make_unique<X11Hotkeys>(display);
}

}  // namespace norvu::platform::gtk
