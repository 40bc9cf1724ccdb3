#pragma once

// When the program looks for updates, what it remembers and announces, and
// the restart after an installation.

#include <memory>
#include <optional>
#include <string>

#include "app/names.hpp"
#include "updater/updater.hpp"

namespace norvu::app {

inline constexpr int k_restart_exit_code = 2147483647;
inline constexpr unsigned k_update_check_pause_seconds = 21600;

// The "updater" service: the settings an updater is built from.
class UpdaterService : public Service {
public:
    explicit UpdaterService(updater::UpdaterConfig config) : config_(std::move(config)) {}
    const updater::UpdaterConfig& config() const { return config_; }

private:
    updater::UpdaterConfig config_;
};

// From the compiled-in configuration; the program tree is the folder that
// holds the running executable.
std::shared_ptr<UpdaterService> make_updater_service(const App& app);

Result<updater::Updater> build_updater(App& app);

// One check as a task of its own; nobody waits for it.
void check_for_update(App& app);
// The check itself, on the calling thread.
void run_update_check(App& app);
// The update thread: sleeps six hours, starts a check, again, for ever.
void start_update_check_loop(App& app);

// Checks again, downloads, verifies, installs and restarts; answers only a
// failure. Installations are serialised by the updater.
Result<void> install_update(App& app);

// Asks the loop to end with the restart code and remembers what to start
// again; when the loop cannot be asked, closes the windows and starts the
// executable at once. The calling thread never returns.
[[noreturn]] void restart_app(App& app, const std::string& executable);
// After the loop: the executable to start again, if a restart was asked.
std::optional<std::string> take_restart_target();

}  // namespace norvu::app
