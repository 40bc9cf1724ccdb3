/*
 * Opens a file with the desktop's opener, or shows it in a file manager, falling back to opening
 * its parent folder. open_path and reveal_path's fallback both go through open_in_background,
 * which waits for the opener on a one-thread TaskQueue and reports once through the Opened
 * callback. reveal_path first checks that the path exists, then hands the file manager a URI from
 * file_uri. absolute and parent_folder are plain string work on slash-separated paths.
 */
#include "app/commands/opener.hpp"

#include <filesystem>
#include <memory>

#include "app/commands/saving.hpp"
#include "app/services/task_queue.hpp"
#include "platform/process.hpp"

namespace norvu::app::commands {
namespace {

// A path starting with '/' is kept. Any other path gets the working folder prefixed, or stays as
// it is when that folder is unknown: "a.txt" in "/home/u" gives "/home/u/a.txt".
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
    // Only a failure to start becomes an error; a nonzero exit status is returned as a value for
    // the caller to judge.
    if (!status) return fail(os_error_text(status.error()));
    return *status;
}

std::string file_uri(const std::string& path) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Each byte outside letters, digits, "-._~" and "/" becomes '%' and two digits from k_hex,
    // high four bits first. A space (0x20) gives "%20", and each byte of a multi-byte UTF-8
    // character is escaped on its own.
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

namespace {

// Runs the opener on a thread of its own, which ends with it; `failed` is
// the answer for an opener that ended unsuccessfully.
void open_in_background(std::string target, const char* failed, Opened done) {
    auto waiter = std::make_shared<services::TaskQueue>(1);
    waiter->post(
        // The task holds its queue, so the queue lets its thread go with the task.
        [waiter, target = std::move(target), failed, done] {
            // A start error or a nonzero exit reaches done as a failure, and the second handler
            // given to post turns its reason into one too.
            auto status = run_and_wait(platform::desktop_opener(target));
            if (!status) return done(fail(status.error()));
            if (*status != 0) return done(fail(failed));
            done({});
        },
        [done](const std::string& reason) { done(fail(reason)); });
}

}  // namespace

void open_path(const std::string& path, Opened done) { open_in_background(path, k_open_failed, std::move(done)); }

void reveal_path(const std::string& path, platform::FileManager* file_manager, Opened done) {
    std::error_code error;
    // The path itself, a dangling link included.
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return done(fail(k_reveal_failed));
    // The folder is worked out now from the absolute path, before the file manager answers.
    auto or_the_folder = [folder = parent_folder(absolute(path)), done](Result<void> shown) {
        if (shown) return done({});
        open_in_background(folder, k_reveal_failed, done);
    };
    // Without a file manager, the folder fallback runs at once.
    if (file_manager == nullptr) return or_the_folder(fail("no file manager"));
    file_manager->show_items({file_uri(path)}, std::move(or_the_folder));
}

}  // namespace norvu::app::commands
