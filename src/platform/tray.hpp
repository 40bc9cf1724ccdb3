#pragma once

// Tray icons in the desktop's status area. The tray service keeps every icon
// it built registered under its id; releasing the last handle of an icon
// taken out of the registry removes it from the status area.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

struct TrayMenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
};

enum class MouseButton { left, right, middle };
enum class MouseButtonState { down, up };

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    Kind kind = Kind::click;
    MouseButton button = MouseButton::left;
    MouseButtonState state = MouseButtonState::up;
};

struct TrayImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width x height, straight RGBA
};

struct TraySettings {
    std::string id;
    std::string tooltip;
    std::optional<TrayImage> image;
    bool image_is_template = false;
    std::vector<TrayMenuItem> menu;
    // Off: a left click reaches on_icon_event instead of opening the menu.
    bool menu_on_left_click = true;
    // Both are called on the main thread.
    std::function<void(const std::string& item_id)> on_menu_event;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
};

class Trays {
public:
    virtual ~Trays() = default;
    // Builds the icon, shows it and registers it under its id. Fails with a
    // text when the desktop has no status area to show it in.
    virtual Result<std::shared_ptr<TrayIcon>> create(const TraySettings& settings) = 0;
    virtual std::shared_ptr<TrayIcon> find(const std::string& id) = 0;
    // Takes the icon out of the registry; none when there was none.
    virtual std::shared_ptr<TrayIcon> remove(const std::string& id) = 0;
};

}  // namespace norvu::platform
