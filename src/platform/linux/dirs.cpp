#include "platform/dirs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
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

// Unquotes a value of user-dirs.dirs: "$HOME/x" or "/x".
std::optional<std::string> user_dir_value(std::string_view value, const std::string& home) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.starts_with("$HOME")) {
        path = home + std::string(value.substr(5));
    } else if (value.starts_with("/")) {
        path = std::string(value);
    } else {
        return std::nullopt;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A folder set to the home folder itself means the user turned it off.
    if (path == home) return std::nullopt;
    return path;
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

Result<std::string> download_dir() {
    auto home = home_dir();
    if (!home) return fail("unknown path");
    auto config = config_home();
    if (config) {
        std::ifstream file(*config + "/user-dirs.dirs");
        std::optional<std::string> found;
        for (std::string line; std::getline(file, line);) {
            std::string_view rest = line;
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            if (!rest.starts_with("XDG_DOWNLOAD_DIR=")) continue;
            rest.remove_prefix(std::strlen("XDG_DOWNLOAD_DIR="));
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
                rest.remove_suffix(1);
            found = user_dir_value(rest, *home);
        }
        if (found) return *found;
    }
    if (const char* variable = std::getenv("XDG_DOWNLOAD_DIR"); variable && variable[0] == '/') {
        if (auto value = user_dir_value(variable, *home)) return *value;
    }
    return home->back() == '/' ? *home + "Downloads" : *home + "/Downloads";
}

}  // namespace norvu::platform
