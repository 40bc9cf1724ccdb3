#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/names.hpp"

namespace norvu::app {

// One running instance per user: a lock file held with flock, and a Unix
// socket beside it through which a second launch hands over its arguments,
// working folder and startup id (DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN,
// empty when the launch had none), with which the first brings its window
// forward.
class SingleInstance : public Service {
public:
    using Callback = std::function<void(std::vector<std::string> args, std::string cwd, std::string startup_id)>;

    // Primary: this process holds the lock and listens. Handed over: another
    // instance runs and has received `args`, `cwd` and `startup_id`; this
    // process should end.
    struct Acquired {
        bool primary = false;
        std::shared_ptr<SingleInstance> instance;  // primary only
    };

    static Result<Acquired> acquire(const std::string& folder, const std::string& name,
                                    const std::vector<std::string>& args, const std::string& cwd,
                                    const std::string& startup_id = {});

    // This launch's startup id from its environment, empty when it has none.
    static std::string launch_startup_id();

    // Starts the listener; each handover calls `callback` on a thread of its own.
    Result<void> listen(Callback callback);

    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(int lock_fd, int listen_fd, std::string socket_path);
    void serve();

    int lock_fd_;
    int listen_fd_;
    int wake_fds_[2] = {-1, -1};
    std::string socket_path_;
    Callback callback_;
    std::thread listener_;
};

}  // namespace norvu::app
