#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/run.hpp"
#include "platform/gtk/gtk_platform.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");

    std::vector<std::string> args(argv, argv + argc);
    bool automation = false;
    for (const auto& arg : args) automation = automation || arg == "--automation";
    std::string cwd;
    if (char* here = getcwd(nullptr, 0)) {
        cwd = here;
        free(here);
    }

    norvu::app::RunOptions options;
    options.args = args;
    options.cwd = cwd;
    options.automation = automation;
    options.make_platform = [&argc, &argv](const norvu::platform::PlatformOptions& platform_options) {
        return norvu::platform::gtk::create_platform(platform_options, argc, argv);
    };
    int code = norvu::app::run(std::move(options));
    // Background threads (update checks, the clipboard watcher) may still be
    // inside libcurl or GLib; the library clean-ups that exit() runs would
    // pull their state away under them. Everything that must be kept was
    // written when the services stopped.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // _Exit skips the leak check exit() would run; the sanitized build does
    // it here (its report goes to the sanitizer's log, the code is kept).
    __lsan_do_recoverable_leak_check();
#endif
    std::_Exit(code);
}
