#include "platform/new_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "platform/atomic_file.hpp"
#include "platform/linux/fd.hpp"

namespace norvu::platform {
namespace {

using linux::UniqueFd;

// The hidden names live saves of this process hold, so that tidying a folder
// never takes one, not even between its creation and its lock.
std::mutex live_mutex;
std::set<std::string> live_names;

void hold_name(const std::string& name) {
    std::lock_guard held(live_mutex);
    live_names.insert(name);
}

void let_name_go(const std::string& name) {
    std::lock_guard held(live_mutex);
    live_names.erase(name);
}

bool is_live(const std::string& name) {
    std::lock_guard held(live_mutex);
    return live_names.contains(name);
}

bool is_hidden_save_name(std::string_view name) {
    if (!name.starts_with(k_hidden_save_prefix)) return false;
    name.remove_prefix(k_hidden_save_prefix.size());
    return name.size() == 16 && std::all_of(name.begin(), name.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::expected<std::string, int> hidden_save_name() {
    unsigned char bytes[8];
    for (std::size_t filled = 0; filled < sizeof bytes;) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(errno);
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string name(k_hidden_save_prefix);
    for (unsigned char byte : bytes) {
        name.push_back(k_hex[byte >> 4]);
        name.push_back(k_hex[byte & 0xf]);
    }
    return name;
}

bool same_file(int folder, const std::string& name, int fd) {
    struct stat named {
    }, opened{};
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The record of folders given a hidden file: their paths, each ended by a
// NUL (a path may hold any other byte). One lock for every record, and the
// folders this run noted, which a start's cleaning keeps.
std::mutex record_mutex;
std::set<std::pair<std::string, std::string>> noted_this_run;

std::vector<std::string> read_record_locked(const std::string& record) {
    std::vector<std::string> folders;
    UniqueFd fd(open(record.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return folders;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    for (std::size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
        folders.push_back(text.substr(at, end - at));
    return folders;
}

void note_folder(const std::string& record, const std::string& folder) {
    std::lock_guard held(record_mutex);
    if (!noted_this_run.emplace(record, folder).second) return;
    // Flushed before the hidden file exists, so a power cut cannot lose the note of it.
    UniqueFd fd(open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    std::string line = folder + '\0';
    if (!fd || write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()) || fsync(fd.get()) != 0)
        noted_this_run.erase({record, folder});  // tried again by the next save there
}

// A folder open for the *at calls, and for its own flush where it can be read.
int open_folder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Tidies the folder open as `folder`: see remove_leftovers.
std::expected<void, int> remove_leftovers_at(int folder) {
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::unexpected(errno);
    DIR* entries = fdopendir(listing);
    if (entries == nullptr) {
        int error = errno;
        close(listing);
        return std::unexpected(error);
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(entries)) {
        if (is_hidden_save_name(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(entries);
    for (const auto& name : names) {
        if (is_live(name)) continue;
        UniqueFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
        // A save of another process still holds it; a file system without
        // locks cannot tell, and a kill is the likelier past then.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        if (same_file(folder, name, fd.get())) unlinkat(folder, name.c_str(), 0);
    }
    return {};
}

}  // namespace

std::expected<void, int> create_folders(const std::string& folder) {
    if (mkdir(folder.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        std::string parent = folder;
        while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
        size_t slash = parent.rfind('/');
        if (slash == std::string::npos || slash == 0) return std::unexpected(error);
        if (auto made = create_folders(parent.substr(0, slash)); !made) return made;
        if (mkdir(folder.c_str(), 0777) == 0) return {};
        error = errno;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return std::unexpected(error);
}

std::size_t name_limit(const std::string& folder) {
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::expected<NewFile, int> NewFile::create(const std::string& folder, const std::string& record, Hiding hiding) {
    UniqueFd dir(open_folder(folder));
    if (!dir) return std::unexpected(errno);
    if (hiding == Hiding::unnamed) {
        int fd = openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) return NewFile(dir.release(), fd, {});
        // Anything but "this file system (or kernel) has no unnamed files" is the answer.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOSYS && errno != EINVAL) return std::unexpected(errno);
    }
    if (!record.empty()) note_folder(record, folder);
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto name = hidden_save_name();
        if (!name) return std::unexpected(name.error());
        hold_name(*name);
        int fd = openat(dir.get(), name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            int error = errno;
            let_name_go(*name);
            if (error == EEXIST) continue;
            return std::unexpected(error);
        }
        // Locked where the file system can: another process tidying the
        // folder leaves it alone then. One that took it between the create
        // and the lock has removed the name: start over.
        bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (locked && same_file(dir.get(), *name, fd)) return NewFile(dir.release(), fd, std::move(*name));
        close(fd);
        let_name_go(*name);
    }
    return std::unexpected(EEXIST);
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      hidden_(std::exchange(other.hidden_, {})),
      flushed_(other.flushed_),
      tidied_(other.tidied_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::exchange(other.folder_, -1);
        fd_ = std::exchange(other.fd_, -1);
        hidden_ = std::exchange(other.hidden_, {});
        flushed_ = other.flushed_;
        tidied_ = other.tidied_;
    }
    return *this;
}

NewFile::~NewFile() { discard(); }

std::expected<void, int> NewFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return std::unexpected(EBADF);
    for (size_t done = 0; done < bytes.size();) {
        ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        done += static_cast<size_t>(wrote);
    }
    return {};
}

std::expected<void, int> NewFile::publish(const std::string& name) {
    if (fd_ < 0) return std::unexpected(EBADF);
    // On the disk before any name points at it.
    if (!flushed_) {
        if (fsync(fd_) != 0) return std::unexpected(errno);
        flushed_ = true;
    }
    if (hidden_.empty()) {
        std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            int error = errno;
            // Without /proc: the same link from the descriptor itself, where we may.
            if (error != ENOENT || linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) != 0)
                return std::unexpected(errno);
        }
    } else {
        // A save killed here before left its hidden file behind: the next one
        // into this folder takes it away.
        if (!tidied_) {
            tidied_ = true;
            (void)remove_leftovers_at(folder_);
        }
        if (renameat2(folder_, hidden_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) return std::unexpected(errno);
            // A file system without that rename: a second name, then the hidden one dropped.
            if (linkat(folder_, hidden_.c_str(), folder_, name.c_str(), 0) != 0) return std::unexpected(errno);
            unlinkat(folder_, hidden_.c_str(), 0);
        }
        let_name_go(hidden_);
        hidden_.clear();
    }
    // The new name itself reaches the disk too.
    (void)fsync(folder_);
    close_all();
    return {};
}

void NewFile::discard() {
    if (fd_ < 0) return;
    if (!hidden_.empty()) {
        unlinkat(folder_, hidden_.c_str(), 0);
        let_name_go(hidden_);
        hidden_.clear();
    }
    close_all();
}

void NewFile::close_all() {
    close(std::exchange(fd_, -1));
    close(std::exchange(folder_, -1));
}

std::expected<void, int> remove_leftovers(const std::string& folder) {
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(errno);
    return remove_leftovers_at(dir.get());
}

void clean_recorded_folders(const std::string& record, const std::vector<std::string>& also) {
    std::vector<std::string> folders;
    {
        std::lock_guard held(record_mutex);
        folders = read_record_locked(record);
    }
    folders.insert(folders.end(), also.begin(), also.end());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::set<std::string> unseen;
    for (const auto& folder : folders) {
        auto tidied = remove_leftovers(folder);
        // A folder that is gone holds nothing any more; one we could not look into may still.
        if (!tidied && tidied.error() != ENOENT && tidied.error() != ENOTDIR) unseen.insert(folder);
    }
    if (record.empty()) return;
    std::lock_guard held(record_mutex);
    std::string kept;
    std::set<std::string> seen;
    for (const auto& folder : read_record_locked(record)) {
        bool stays = noted_this_run.contains({record, folder}) || unseen.contains(folder);
        if (stays && seen.insert(folder).second) kept += folder + '\0';
    }
    if (kept.empty()) {
        unlink(record.c_str());
    } else {
        (void)write_file_atomically(record, kept);
    }
}

}  // namespace norvu::platform
