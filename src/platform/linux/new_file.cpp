#include "platform/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace norvu::platform {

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

std::expected<NewFile, int> NewFile::create(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno);
    return NewFile(fd, path);
}

NewFile::NewFile(NewFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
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

std::expected<void, int> NewFile::keep() {
    if (fd_ < 0) return std::unexpected(EBADF);
    int closed = close(std::exchange(fd_, -1));
    if (closed == 0) return {};
    int error = errno;
    unlink(path_.c_str());
    return std::unexpected(error);
}

void NewFile::discard() {
    if (fd_ < 0) return;
    close(std::exchange(fd_, -1));
    unlink(path_.c_str());
}

}  // namespace norvu::platform
