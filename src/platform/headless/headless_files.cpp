#include "platform/headless/headless_files.hpp"

namespace norvu::platform::headless {

std::optional<std::string> HeadlessFolderPicker::pick_folder(const std::optional<std::string>& start_folder) {
    std::lock_guard<std::mutex> held(mutex_);
    if (is_main_ && !is_main_()) on_main_ = false;
    starts_.push_back(start_folder);
    auto choice = std::move(next_);
    next_.reset();
    return choice;
}

void HeadlessFolderPicker::answer_next(std::optional<std::string> choice) {
    std::lock_guard<std::mutex> held(mutex_);
    next_ = std::move(choice);
}

std::vector<std::optional<std::string>> HeadlessFolderPicker::starts() {
    std::lock_guard<std::mutex> held(mutex_);
    return starts_;
}

void HeadlessFileManager::show_items(const std::vector<std::string>& uris, Shown done) {
    Result<void> shown;
    {
        std::lock_guard<std::mutex> held(mutex_);
        calls_.push_back(uris);
        if (!failure_.empty()) shown = fail(failure_);
    }
    done(std::move(shown));
}

void HeadlessFileManager::set_failure(std::string error) {
    std::lock_guard<std::mutex> held(mutex_);
    failure_ = std::move(error);
}

std::vector<std::vector<std::string>> HeadlessFileManager::calls() {
    std::lock_guard<std::mutex> held(mutex_);
    return calls_;
}

}  // namespace norvu::platform::headless
