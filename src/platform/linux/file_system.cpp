#include "platform/file_system.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace norvu::platform {

std::expected<FileKind, int> file_kind(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return FileKind::missing;
        return std::unexpected(errno);
    }
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::folder;
    return FileKind::other;
}

std::expected<std::vector<std::string>, int> list_folder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::unexpected(errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    int error = errno;
    closedir(dir);
    if (error != 0) return std::unexpected(error);
    return names;
}

std::expected<void, int> remove_file(const std::string& path) {
    if (unlink(path.c_str()) != 0) return std::unexpected(errno);
    return {};
}

}  // namespace norvu::platform
