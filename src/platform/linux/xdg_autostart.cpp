#include "platform/linux/xdg_autostart.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.hpp"
#include "platform/dirs.hpp"
#include "platform/process.hpp"

namespace norvu::platform::linux {
namespace {

// Quoting of an Exec argument, then the escaping of a desktop-entry string.
std::string exec_argument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string single_line(const std::string& text) {
    std::string out;
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string app_name, std::string bundle_id, std::string executable,
                           std::vector<std::string> args)
    : app_name_(std::move(app_name)),
      bundle_id_(std::move(bundle_id)),
      executable_(std::move(executable)),
      args_(std::move(args)) {}

Result<std::string> XdgAutostart::entry_path() const {
    auto config = config_home();
    if (!config) return config;
    return *config + "/autostart/" + bundle_id_ + ".desktop";
}

std::string XdgAutostart::desktop_entry() const {
    std::string exec = exec_argument(executable_);
    for (const auto& arg : args_) exec += " " + exec_argument(arg);
    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    entry += "Name=" + single_line(app_name_) + "\n";
    entry += "Exec=" + exec + "\n";
    entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return entry;
}

Result<bool> XdgAutostart::is_enabled() {
    auto path = NORVU_TRY(entry_path());
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode);
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return fail(path + ": " + std::strerror(errno));
}

Result<void> XdgAutostart::enable() {
    if (executable_.empty()) return fail("无法确定程序路径");
    auto path = NORVU_TRY(entry_path());
    std::string folder = path.substr(0, path.rfind('/'));
    NORVU_TRY(make_private_dirs(folder));

    // Written beside and renamed over, so a session starting meanwhile never
    // reads half an entry.
    return write_file_atomically(path, desktop_entry(), 0644);
}

Result<void> XdgAutostart::disable() {
    auto path = NORVU_TRY(entry_path());
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return fail(path + ": " + std::strerror(errno));
    return {};
}

std::shared_ptr<Autostart> xdg_autostart(const AutostartOptions& options) {
    return std::make_shared<XdgAutostart>(options.app_name, options.bundle_id, running_executable(), options.args);
}

}  // namespace norvu::platform::linux
