#include "platform/headless/headless_tray.hpp"

namespace norvu::platform::headless {

Result<std::shared_ptr<TrayIcon>> HeadlessTrays::create(const TraySettings& settings) {
    std::lock_guard<std::mutex> held(mutex_);
    if (!create_failure_.empty()) return fail(create_failure_);
    auto icon = std::make_shared<HeadlessTrayIcon>(settings);
    icons_[settings.id] = icon;
    all_.push_back(icon);
    ++created_;
    return std::shared_ptr<TrayIcon>(icon);
}

std::shared_ptr<TrayIcon> HeadlessTrays::find(const std::string& id) { return icon(id); }

std::shared_ptr<TrayIcon> HeadlessTrays::remove(const std::string& id) {
    std::lock_guard<std::mutex> held(mutex_);
    auto it = icons_.find(id);
    if (it == icons_.end()) return nullptr;
    std::shared_ptr<TrayIcon> taken = it->second;
    icons_.erase(it);
    return taken;
}

void HeadlessTrays::fail_create(std::string error) {
    std::lock_guard<std::mutex> held(mutex_);
    create_failure_ = std::move(error);
}

std::shared_ptr<HeadlessTrayIcon> HeadlessTrays::icon(const std::string& id) {
    std::lock_guard<std::mutex> held(mutex_);
    auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second;
}

int HeadlessTrays::shown() {
    std::lock_guard<std::mutex> held(mutex_);
    int alive = 0;
    for (const auto& icon : all_) alive += icon.expired() ? 0 : 1;
    return alive;
}

int HeadlessTrays::created() {
    std::lock_guard<std::mutex> held(mutex_);
    return created_;
}

void HeadlessTrays::click(const std::string& id, const TrayIconEvent& event) {
    auto target = icon(id);
    if (target && target->settings().on_icon_event) target->settings().on_icon_event(event);
}

void HeadlessTrays::choose(const std::string& id, const std::string& item_id) {
    auto target = icon(id);
    if (target && target->settings().on_menu_event) target->settings().on_menu_event(item_id);
}

}  // namespace norvu::platform::headless
