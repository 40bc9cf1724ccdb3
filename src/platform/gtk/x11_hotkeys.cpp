// System-wide hotkeys on X11: passive key grabs on the root window, one for
// every combination of the lock modifiers (CapsLock, NumLock), so a hotkey
// works whatever their state. A key code names a physical key, so the grab
// is on the key at that place, whatever the layout types there; the keys are
// looked up again, and grabbed again, whenever the keymap changes. Key events
// are picked from GDK's event stream before GDK sees them.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>

#include "platform/gtk/desktop_facilities.hpp"
#include "platform/guard.hpp"

namespace norvu::platform::gtk {
namespace {

// The XKB name of the key at the place a key code names: letters by their
// place on a US keyboard (KeyQ is AD01, the first key of the second row),
// the top row's digits, the keypad, the function keys.
std::optional<std::string> xkb_key_name(const std::string& key) {
    auto numbered = [](const char* prefix, int number) {
        return std::string(prefix) + (number >= 0 && number < 10 ? "0" : "") + std::to_string(number);
    };
    if (key.size() == 4 && key.starts_with("Key")) {
        for (const auto& [row, prefix] : {std::pair{"QWERTYUIOP", "AD"}, {"ASDFGHJKL", "AC"}, {"ZXCVBNM", "AB"}}) {
            if (const char* at = std::strchr(row, key[3]); at) return numbered(prefix, static_cast<int>(at - row) + 1);
        }
        return std::nullopt;
    }
    if (key.size() == 6 && key.starts_with("Digit")) return numbered("AE", key[5] == '0' ? 10 : key[5] - '0');
    if (key.size() == 7 && key.starts_with("Numpad")) return std::string("KP") + key[6];
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') return numbered("FK", std::atoi(key.c_str() + 1));
    return std::nullopt;
}

// Where the keymap names no keys: the key that types the code's character.
KeySym keysym_of(const std::string& key) {
    if (key.size() == 4 && key.starts_with("Key")) return XK_a + (key[3] - 'A');
    if (key.size() == 6 && key.starts_with("Digit")) return XK_0 + (key[5] - '0');
    if (key.size() == 7 && key.starts_with("Numpad")) return XK_KP_0 + (key[6] - '0');
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') return XK_F1 + (std::atoi(key.c_str() + 1) - 1);
    return NoSymbol;
}

// The server's key names at one moment, read once for a run of lookups.
class KeyNames {
public:
    explicit KeyNames(Display* display) : keyboard_(XkbGetMap(display, 0, XkbUseCoreKbd)) {
        if (keyboard_ && XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard_) != Success) {
            XkbFreeKeyboard(keyboard_, 0, True);
            keyboard_ = nullptr;
        }
    }
    ~KeyNames() {
        if (keyboard_) XkbFreeKeyboard(keyboard_, 0, True);
    }
    KeyNames(const KeyNames&) = delete;
    KeyNames& operator=(const KeyNames&) = delete;

    // The keycode of the key named `name`, through its aliases too; 0 when
    // there is none or the keymap names no keys.
    KeyCode code_of(const std::string& name) const {
        if (!keyboard_ || !keyboard_->names || !keyboard_->names->keys) return 0;
        const XkbNamesRec& names = *keyboard_->names;
        auto same = [](const char* held, const std::string& wanted) {
            return std::strncmp(held, wanted.c_str(), XkbKeyNameLength) == 0;
        };
        std::string real = name;
        for (int i = 0; names.key_aliases && i < names.num_key_aliases; ++i) {
            if (same(names.key_aliases[i].alias, name))
                real.assign(names.key_aliases[i].real, strnlen(names.key_aliases[i].real, XkbKeyNameLength));
        }
        for (int code = keyboard_->min_key_code; code <= keyboard_->max_key_code; ++code) {
            if (same(names.keys[code].name, real)) return static_cast<KeyCode>(code);
        }
        return 0;
    }

private:
    XkbDescPtr keyboard_;
};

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
        // Our own notices of a new keymap: GDK's come before a keymap's key
        // names are all set when a program uploads it piece by piece.
        int opcode = 0;
        int error_base = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        if (XkbQueryExtension(display_, &opcode, &xkb_event_, &error_base, &major, &minor)) {
            constexpr unsigned long k_keymap_events = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbNamesNotifyMask;
            XkbSelectEvents(display_, XkbUseCoreKbd, k_keymap_events, k_keymap_events);
        } else {
            xkb_event_ = -1;
        }
    }
    ~X11Hotkeys() override {
        gdk_window_remove_filter(nullptr, &X11Hotkeys::filter, this);
        (void)unregister_all();
    }

    void set_handler(std::function<void(const Hotkey&, KeyState)> handler) override { handler_ = std::move(handler); }

    Result<void> register_hotkey(const Hotkey& hotkey) override {
        if (std::find(hotkeys_.begin(), hotkeys_.end(), hotkey) != hotkeys_.end()) return fail("该组合已注册");
        NORVU_TRY(grab(hotkey, KeyNames(display_)));
        hotkeys_.push_back(hotkey);
        return {};
    }

    Result<void> unregister_all() override {
        for (const auto& entry : grabs_) ungrab(entry.first);
        grabs_.clear();
        hotkeys_.clear();
        XFlush(display_);
        return {};
    }

    std::vector<Hotkey> registered() override { return hotkeys_; }

private:
    struct Grab {
        KeyCode code;
        unsigned mask;
        auto operator<=>(const Grab&) const = default;
    };

    KeyCode keycode_of(const std::string& key, const KeyNames& names) const {
        if (auto name = xkb_key_name(key)) {
            if (KeyCode code = names.code_of(*name)) return code;
        }
        KeySym sym = keysym_of(key);
        return sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    }

    Result<void> grab(const Hotkey& hotkey, const KeyNames& names) {
        KeyCode code = keycode_of(hotkey.key, names);
        if (code == 0) return fail("这个键盘没有按键 " + hotkey.key);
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

    // A new layout or keyboard may put the keys at other keycodes and NumLock
    // on another modifier: the same hotkeys are grabbed again where they are
    // now. One that cannot be is kept, and comes back with a later keymap.
    void regrab() {
        KeyNames names(display_);
        std::map<Grab, Hotkey> now;
        unsigned num_lock = num_lock_mask();
        for (const Hotkey& hotkey : hotkeys_) {
            if (KeyCode code = keycode_of(hotkey.key, names))
                now.emplace(Grab{code, x_modifiers(hotkey.modifiers)}, hotkey);
        }
        if (now == grabs_ && num_lock == num_lock_ && grabs_.size() == hotkeys_.size()) return;
        for (const auto& entry : grabs_) ungrab(entry.first);
        grabs_.clear();
        num_lock_ = num_lock;
        for (const Hotkey& hotkey : hotkeys_) {
            if (auto grabbed = grab(hotkey, names); !grabbed) {
                std::fprintf(stderr, "[shortcut] 键盘布局改变后无法注册 %s: %s\n", hotkey.key.c_str(),
                             grabbed.error().c_str());
            }
        }
        XFlush(display_);
    }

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
        if (self->xkb_event_ >= 0 && event->type == self->xkb_event_) {
            int kind = reinterpret_cast<XkbEvent*>(event)->any.xkb_type;
            if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify || kind == XkbNamesNotify) self->regrab();
            return GDK_FILTER_CONTINUE;
        }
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
    int xkb_event_ = -1;  // the XKB extension's event type
    std::function<void(const Hotkey&, KeyState)> handler_;
    std::vector<Hotkey> hotkeys_;  // registered, in order; grabbed where the keymap has them
    std::map<Grab, Hotkey> grabs_;
};

}  // namespace

std::unique_ptr<Hotkeys> make_x11_hotkeys() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return std::make_unique<X11Hotkeys>(display);
}

}  // namespace norvu::platform::gtk
