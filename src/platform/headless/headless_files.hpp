#pragma once

// Test doubles of the folder picker and the file manager: they answer what a
// test scripted and record what they were asked.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace norvu::platform::headless {

class HeadlessFolderPicker final : public FolderPicker {
public:
    std::optional<std::string> pick_folder(const std::optional<std::string>& start_folder) override;

    // The next pick answers `choice` (none = cancelled, the default).
    void answer_next(std::optional<std::string> choice);
    // Start folders of every pick so far.
    std::vector<std::optional<std::string>> starts();
    bool picked_on_main_thread() const { return on_main_; }
    void expect_main_thread(std::function<bool()> is_main) { is_main_ = std::move(is_main); }

private:
    std::mutex mutex_;
    std::optional<std::string> next_;
    std::vector<std::optional<std::string>> starts_;
    std::function<bool()> is_main_;
    bool on_main_ = true;
};

class HeadlessFileManager final : public FileManager {
public:
    // Answers at once, on the calling thread.
    void show_items(const std::vector<std::string>& uris, Shown done) override;

    // Empty: the file manager answers; otherwise every call fails with it.
    void set_failure(std::string error);
    std::vector<std::vector<std::string>> calls();

private:
    std::mutex mutex_;
    std::string failure_ = "no file manager on the bus";
    std::vector<std::vector<std::string>> calls_;
};

}  // namespace norvu::platform::headless
