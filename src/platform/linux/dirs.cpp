#include "platform/dirs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvu::platform {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG variables count only when they hold an absolute path.
Result<std::string> xdg_or_home(const char* variable, const char* below_home) {
    std::string value = env(variable);
    if (!value.empty() && value.front() == '/') return value;
    auto home = home_dir();
    if (!home) return home;
    return *home + below_home;
}

}  // namespace

Result<std::string> home_dir() {
    std::string home = env("HOME");
    if (!home.empty() && home.front() == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::string(entry->pw_dir);
    return fail("unknown path");
}

Result<std::string> config_home() { return xdg_or_home("XDG_CONFIG_HOME", "/.config"); }

Result<std::string> data_home() { return xdg_or_home("XDG_DATA_HOME", "/.local/share"); }

Result<void> make_private_dirs(const std::string& path) {
    if (path.empty()) return fail("empty path");
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(part + ": " + std::strerror(errno));
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail(path + ": not a folder");
    return {};
}

Result<std::string> runtime_dir() {
    std::string value = env("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!value.empty() && value.front() == '/' && stat(value.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == getuid())
        return value;

    const char* temp = std::getenv("TMPDIR");
    std::string base = temp && temp[0] == '/' ? temp : "/tmp";
    std::string own = base + "/norvu-runtime-" + std::to_string(getuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return fail(own + ": " + std::strerror(errno));
    // Somebody else's folder under a shared /tmp must never hold our socket.
    if (lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 0077) != 0)
        return fail(own + ": not a private folder of this user");
    return own;
}

}  // namespace norvu::platform
