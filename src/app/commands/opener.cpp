#include "app/commands/opener.hpp"

#include <filesystem>

#include "app/commands/saving.hpp"
#include "platform/process.hpp"

namespace norvu::app::commands {
namespace {

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::string here = platform::working_folder();
    if (here.empty()) return path;
    return here + "/" + path;
}

std::string parent_folder(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

}  // namespace

Result<int> run_and_wait(const std::vector<std::string>& argv) {
    auto status = platform::run_and_wait(argv);
    if (!status) return fail(os_error_text(status.error()));
    return *status;
}

std::string file_uri(const std::string& path) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute(path)) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += k_hex[c >> 4];
            uri += k_hex[c & 15];
        }
    }
    return uri;
}

Result<void> open_path(const std::string& path) {
    auto status = run_and_wait(platform::desktop_opener(path));
    if (!status) return fail(status.error());
    if (*status != 0) return fail(k_open_failed);
    return {};
}

Result<void> reveal_path(const std::string& path, platform::FileManager* file_manager) {
    std::error_code error;
    // The path itself, a dangling link included.
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return fail(k_reveal_failed);
    if (file_manager != nullptr && file_manager->show_items({file_uri(path)})) return {};
    auto status = run_and_wait(platform::desktop_opener(parent_folder(absolute(path))));
    if (!status) return fail(status.error());
    if (*status != 0) return fail(k_reveal_failed);
    return {};
}

}  // namespace norvu::app::commands
