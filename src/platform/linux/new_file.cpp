#include "platform/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/fd.hpp"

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

std::expected<void, int> write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    linux::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return std::unexpected(errno);
    int error = 0;
    for (size_t done = 0; done < bytes.size();) {
        ssize_t wrote = write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    if (fd.reset() != 0 && error == 0) error = errno;
    if (error == 0) return {};
    unlink(path.c_str());
    return std::unexpected(error);
}

}  // namespace norvu::platform
