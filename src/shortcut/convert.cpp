#include "shortcut/convert.hpp"

#include <cstdio>

#include "windows/main_panel.hpp"
#include "core/events.hpp"
#include "core/log.hpp"
#include "shortcut/accelerator.hpp"
#include "shortcut/state.hpp"

namespace norvu::shortcut {
namespace {

using nlohmann::json;

using core::log_line;

class ShortcutService : public core::Service {};

std::string trim_accelerator(const std::string& text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin])) ++begin;
    while (end > begin && space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// ShortcutResult, keys in the record's own order.
nlohmann::ordered_json result(const std::string& format, const std::string& accelerator,
                              const std::optional<std::string>& error) {
    nlohmann::ordered_json element = nlohmann::ordered_json::object();
    element["format"] = format;
    element["accelerator"] = accelerator;
    element["ok"] = !error;
    element["error"] = error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
    return element;
}

}  // namespace

std::shared_ptr<core::Service> build_shortcut_plugin(core::App& app) {
    if (auto* hotkeys = app.platform().hotkeys()) {
        core::App* raw = &app;
        hotkeys->set_handler([raw](const platform::Hotkey& hotkey, platform::KeyState state) {
            on_convert_shortcut(*raw, hotkey, state);
        });
    }
    return std::make_shared<ShortcutService>();
}

Result<nlohmann::ordered_json> apply_convert_shortcuts(core::App& app, const std::vector<ShortcutBinding>& bindings) {
    auto& platform = app.platform();
    platform::Hotkeys* hotkeys = platform.hotkeys();
    if (hotkeys != nullptr) {
        Result<void> cleared;
        platform.run_on_main_thread([&] { cleared = hotkeys->unregister_all(); });
        NORVU_TRY(cleared);
    }

    std::map<std::string, std::string> registered;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const auto& binding : bindings) {
        std::string accelerator = trim_accelerator(binding.accelerator);
        if (accelerator.empty()) continue;
        auto hotkey = parse_accelerator(accelerator);
        if (!hotkey) {
            log_line("[shortcut] 键位 " + accelerator + " 无法解析: " + hotkey.error());
            results.push_back(result(binding.format, accelerator, hotkey.error()));
            continue;
        }
        Result<void> done = fail(k_no_hotkeys_text);
        if (hotkeys != nullptr) platform.run_on_main_thread([&] { done = hotkeys->register_hotkey(*hotkey); });
        if (!done) {
            log_line("[shortcut] 注册 " + accelerator + " 失败（多为被其他应用占用）: " + done.error());
            results.push_back(result(binding.format, accelerator, done.error()));
            continue;
        }
        registered[hotkey_text(*hotkey)] = binding.format;
        results.push_back(result(binding.format, accelerator, std::nullopt));
    }
    log_line("[shortcut] 已注册 " + std::to_string(registered.size()) + " 个转换热键");

    {
        auto map = app.state<ConvertShortcutState>().cell->lock();
        // A poisoned map keeps its old bindings; the answer stays the same.
        if (!map.poisoned()) *map = std::move(registered);
    }
    return results;
}

void on_convert_shortcut(core::App& app, const platform::Hotkey& hotkey, platform::KeyState state) {
    if (state != platform::KeyState::pressed) return;
    std::string format;
    {
        auto map = app.state<ConvertShortcutState>().cell->lock();
        if (map.poisoned() || map->empty()) return;
        auto it = map->find(hotkey_text(hotkey));
        if (it == map->end()) return;
        format = it->second;
    }
    // The panel is up (or built) before it hears which format to convert to.
    windows::show_convert_panel(app);
    core::emit_to_all(app, "convert-shortcut", json(format).dump());
}

}  // namespace norvu::shortcut
