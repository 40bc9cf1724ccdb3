#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/linux/fd.hpp"
#include "platform/single_instance.hpp"

namespace norvu::platform::linux {

// The claim as a lock file held with flock, and a Unix socket beside it
// through which a second launch hands over.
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
    UnixSingleInstance(UniqueFd lock_fd, UniqueFd listen_fd, std::string socket_path);
    void serve();

    UniqueFd lock_fd_;
    UniqueFd listen_fd_;
    UniqueFd wake_read_;
    UniqueFd wake_write_;
    std::string socket_path_;
    Callback callback_;
    std::thread listener_;
};

}  // namespace norvu::platform::linux
