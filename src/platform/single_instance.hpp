#pragma once

// One running instance per user: the first launch holds the claim and
// listens; a second one hands over its arguments, working folder and startup
// id (DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN, empty when the launch had
// none), with which the first brings its window forward.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

class SingleInstance {
public:
    using Callback = std::function<void(std::vector<std::string> args, std::string cwd, std::string startup_id)>;

    virtual ~SingleInstance() = default;
    // Hands each launch to `callback` on a thread of its own, those that came
    // before this call first: they are answered from the moment of the claim.
    virtual Result<void> listen(Callback callback) = 0;
};

// Primary: this process holds the claim. Handed over: another instance runs
// and has received the launch; this process should end.
struct InstanceClaim {
    bool primary = false;
    std::unique_ptr<SingleInstance> instance;  // primary only
};

// Claims the instance `name` for this user before any window exists, so it
// needs no Platform: the system's own (a lock and a socket in the runtime
// folder on Linux).
Result<InstanceClaim> claim_single_instance(const std::string& name, const std::vector<std::string>& args,
                                            const std::string& cwd, const std::string& startup_id);

// This launch's startup id from its environment, empty when it has none.
std::string launch_startup_id();

}  // namespace norvu::platform
