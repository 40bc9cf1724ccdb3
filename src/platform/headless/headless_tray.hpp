#pragma once

// Test double of the tray service: icons are records a test can inspect,
// click and pick menu items of; creation can be made to fail.

#include <map>
#include <mutex>

#include "platform/tray.hpp"

namespace norvu::platform::headless {

class HeadlessTrayIcon final : public TrayIcon {
public:
    explicit HeadlessTrayIcon(TraySettings settings) : settings_(std::move(settings)) {}
    const std::string& id() const override { return settings_.id; }
    const TraySettings& settings() const { return settings_; }

private:
    TraySettings settings_;
};

class HeadlessTrays final : public Trays {
public:
    Result<std::shared_ptr<TrayIcon>> create(const TraySettings& settings) override;
    std::shared_ptr<TrayIcon> find(const std::string& id) override;
    std::shared_ptr<TrayIcon> remove(const std::string& id) override;

    // Every creation fails with `error` until cleared by "".
    void fail_create(std::string error);
    std::shared_ptr<HeadlessTrayIcon> icon(const std::string& id);
    // Icons shown in the status area: registered ones and released-late ones alike.
    int shown();
    int created();
    // What the desktop does on a click or a menu choice.
    void click(const std::string& id, const TrayIconEvent& event);
    void choose(const std::string& id, const std::string& item_id);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<HeadlessTrayIcon>> icons_;
    std::vector<std::weak_ptr<HeadlessTrayIcon>> all_;
    std::string create_failure_;
    int created_ = 0;
};

}  // namespace norvu::platform::headless
