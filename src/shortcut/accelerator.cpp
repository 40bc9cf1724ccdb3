#include "shortcut/accelerator.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace norvu::shortcut {
namespace {

using platform::Hotkey;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<uint8_t> modifier_of(const std::string& token) {
    if (token == "cmdorctrl" || token == "commandorcontrol" || token == "control" || token == "ctrl")
        return platform::k_mod_control;
    if (token == "super" || token == "cmd" || token == "command" || token == "meta") return platform::k_mod_super;
    if (token == "alt" || token == "option") return platform::k_mod_alt;
    if (token == "shift") return platform::k_mod_shift;
    return std::nullopt;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The key's code name, or none for a name that is no key.
std::optional<std::string> key_of(const std::string& token) {
    auto letter = [](char c) {
        return std::string("Key") + static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    };
    if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') return letter(token[0]);
    if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return "Digit" + token;
    if (token.size() == 4 && token.starts_with("key") && token[3] >= 'a' && token[3] <= 'z') return letter(token[3]);
    if (token.size() == 6 && token.starts_with("digit") && all_digits(token.substr(5)))
        return "Digit" + token.substr(5);
    if (token.size() == 7 && token.starts_with("numpad") && all_digits(token.substr(6)))
        return "Numpad" + token.substr(6);
    if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f' && all_digits(token.substr(1)) && token[1] != '0') {
        int number = std::stoi(token.substr(1));
        // Appended, not `"F" + ...`: g++ 12 at -O3 sees a false overlap in the latter.
        if (number >= 1 && number <= 12) return std::string("F").append(std::to_string(number));
    }
    return std::nullopt;
}

const char* modifier_name(uint8_t modifier) {
    switch (modifier) {
        case platform::k_mod_control: return "Control";
        case platform::k_mod_alt: return "Alt";
        case platform::k_mod_shift: return "Shift";
        default: return "Super";
    }
}

}  // namespace

Result<Hotkey> parse_accelerator(std::string_view text) {
    Hotkey hotkey;
    bool have_key = false;
    size_t start = 0;
    for (;;) {
        size_t plus = text.find('+', start);
        std::string_view raw = text.substr(start,
                                           plus == std::string_view::npos ? std::string_view::npos : plus - start);
        std::string_view token = trim(raw);
        if (token.empty()) return fail("键位中有空的部分");
        std::string name = lower(token);
        if (auto modifier = modifier_of(name)) {
            if (have_key) return fail("修饰键 " + std::string(token) + " 必须写在按键之前");
            if (hotkey.modifiers & *modifier) return fail(std::string("修饰键 ") + modifier_name(*modifier) + " 重复");
            hotkey.modifiers |= *modifier;
        } else if (auto key = key_of(name)) {
            if (have_key) return fail("只能有一个按键: " + std::string(token));
            hotkey.key = *key;
            have_key = true;
        } else {
            return fail("未知的按键: " + std::string(token));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!have_key) return fail("缺少按键");
    return hotkey;
}

std::string hotkey_text(const Hotkey& hotkey) {
    std::string text;
    for (uint8_t modifier :
         {platform::k_mod_control, platform::k_mod_alt, platform::k_mod_shift, platform::k_mod_super}) {
        if (hotkey.modifiers & modifier) text += std::string(modifier_name(modifier)) + "+";
    }
    return text + hotkey.key;
}

}  // namespace norvu::shortcut
