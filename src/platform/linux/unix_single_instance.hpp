#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/fd.hpp"
#include "platform/single_instance.hpp"

namespace norvu::platform::linux {

// The claim as a lock file held with flock, and a Unix socket beside it
// through which a second launch hands over. Handovers are answered from the
// moment of the claim; those that come before listen() wait for it.
class UnixSingleInstance final : public SingleInstance {
public:
    static Result<InstanceClaim> acquire(const std::string& folder, const std::string& name,
                                         const std::vector<std::string>& args, const std::string& cwd,
                                         const std::string& startup_id = {});

    Result<void> listen(Callback callback) override;

    ~UnixSingleInstance() override;
    UnixSingleInstance(const UnixSingleInstance&) = delete;
    UnixSingleInstance& operator=(const UnixSingleInstance&) = delete;

private:
    struct Launch {
        std::vector<std::string> args;
        std::string cwd;
        std::string startup_id;
    };

    UnixSingleInstance(UniqueFd lock_fd, UniqueFd listen_fd, UniqueFd wake_read, UniqueFd wake_write,
                       std::string socket_path);
    void serve();
    void answer(UniqueFd fd);
    static void deliver(const Callback& callback, Launch launch);

    UniqueFd lock_fd_;
    UniqueFd listen_fd_;
    UniqueFd wake_read_;
    UniqueFd wake_write_;
    std::string socket_path_;
    std::mutex mutex_;
    Callback callback_;            // guarded by mutex_
    std::vector<Launch> pending_;  // guarded by mutex_: launches before listen()
    int answering_ = 0;            // guarded by mutex_: launches being read and answered
    std::condition_variable answered_;
    std::thread listener_;
};

}  // namespace norvu::platform::linux
