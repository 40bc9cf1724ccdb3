/*
 * Builds and runs the updater from the app's "updater" service, whose config comes from app
 * settings, the product version, the build architecture and the running executable's path.
 * run_update_check checks once, stores a found version in the PendingUpdate state and emits
 * "update-available" to every page. check_for_update runs that check on a detached thread, and
 * start_update_check_loop repeats it after each pause of k_update_check_pause_seconds.
 * install_update checks, downloads, verifies and installs. restart_app then records the executable
 * under a mutex and asks the event loop to exit, and take_restart_target reads the record
 * afterwards.
 */
#include "app/updates.hpp"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/pending_update.hpp"
#include "core/events.hpp"
#include "core/log.hpp"
#include "platform/process.hpp"

namespace norvu::app {
namespace {

using core::log_line;

// Function-local statics exist from their first use, whatever the order of static initialisation
// across files.
std::mutex& restart_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<std::string>& restart_target() {
    static std::optional<std::string> target;
    return target;
}

const char* build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#else
    return "unknown";
#endif
}

// Reached only when replace_process returns: the error is logged and the process exits with status
// 1 without running destructors.
[[noreturn]] void exec_now(const std::string& executable) {
    std::fflush(stderr);
    std::string error = platform::replace_process(executable, {executable});
    log_line("[updater] 重启失败: " + executable + ": " + error);
    std::_Exit(1);
}

}  // namespace

std::shared_ptr<UpdaterService> make_updater_service(const App& app) {
    updater::UpdaterConfig config;
    const auto& settings = app.context().app_config.updater;
    config.endpoints = settings.endpoints;
    config.pubkey = settings.pubkey;
    config.current_version = app.context().product_identity.version.text();
    config.arch = build_arch();
    if (std::string executable = platform::running_executable(); !executable.empty()) {
        // The folder is everything before the last slash: /opt/tool/app gives install_dir
        // /opt/tool and executable_name app. Without a slash, rfind gives npos and both substrings
        // are the whole path.
        size_t slash = executable.rfind('/');
        config.install_dir = executable.substr(0, slash);
        config.executable_name = executable.substr(slash + 1);
    }
    return std::make_shared<UpdaterService>(std::move(config));
}

Result<updater::Updater> build_updater(App& app) {
    auto service = app.service_as<UpdaterService>("updater");
    if (!service) return fail("updater 服务未注册");
    return updater::Updater::build(service->config());
}

void run_update_check(App& app) {
    auto built = build_updater(app);
    if (!built) {
        log_line("[updater] 获取 updater 失败: " + built.error());
        return;
    }
    auto found = built->check();
    if (!found) {
        log_line("[updater] 检查更新失败（端点未配置或网络错误）: " + found.error());
        return;
    }
    // found holds an optional update; empty means no newer version.
    if (!*found) {
        log_line("[updater] 当前已是最新版本");
        return;
    }
    std::string version = (*found)->version;
    log_line("[updater] 发现新版本: v" + version + "，等待用户确认安装");
    {
        // The version is stored before the event goes out, so the state already holds it when
        // pages are told.
        auto pending = app.state<PendingUpdate>().cell.lock();
        *pending = version;
    }
    core::emit_to_all(app, "update-available", nlohmann::json(version).dump());
}

void check_for_update(App& app) {
    // Captures the handle instead of the reference, keeping the app alive for the length of the
    // check.
    std::thread([handle = app.handle()] { run_update_check(*handle); }).detach();
}

void start_update_check_loop(App& app) {
    // A weak handle: the loop reaches the application while it is there and
    // never keeps it; each check holds it for its own length only.
    std::thread([weak = std::weak_ptr<App>(app.handle())] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(k_update_check_pause_seconds));
            // When the app is gone by the end of a pause, the loop ends; otherwise each check runs
            // on a thread of its own.
            auto handle = weak.lock();
            if (!handle) return;
            check_for_update(*handle);
        }
    }).detach();
}

Result<void> install_update(App& app) {
    auto built = NORVU_TRY(build_updater(app));
    auto found = NORVU_TRY(built.check());
    // The server is asked again at install time, so an update no longer offered gives this error
    // instead of an install.
    if (!found) return fail("当前已是最新版本");
    const auto& update = *found;
    log_line("[updater] 用户确认安装新版本: v" + update.version);
    // A folder the install would refuse is refused before the download.
    NORVU_TRY(built.check_install_folder());
    {
        // The package's file goes before the restart, which never returns.
        auto package = NORVU_TRY(built.download(update));
        NORVU_TRY(built.verify(package, update.signature));
        NORVU_TRY(built.install(package));
    }
    log_line("[updater] 新版本 v" + update.version + " 已安装，准备重启");
    restart_app(app, built.executable_path());
}

void restart_app(App& app, const std::string& executable) {
    {
        std::lock_guard<std::mutex> held(restart_mutex());
        restart_target() = executable;
    }
    // When the loop cannot be asked, the windows are destroyed with errors ignored and the process
    // is replaced at once.
    if (!app.platform().request_exit(k_restart_exit_code)) {
        for (const auto& window : app.platform().windows()) (void)window->destroy();
        exec_now(executable);
    }
    // Otherwise the calling thread waits here while the loop ends the process, keeping the
    // [[noreturn]] promise.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

std::optional<std::string> take_restart_target() {
    std::lock_guard<std::mutex> held(restart_mutex());
    // exchange returns the target and clears it, so a second call yields nothing.
    return std::exchange(restart_target(), std::nullopt);
}

}  // namespace norvu::app
