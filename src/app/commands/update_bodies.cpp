// Bodies of the two update commands.

#include <thread>

#include "app/commands/bodies.hpp"
#include "app/pending_update.hpp"
#include "app/updates.hpp"

namespace norvu::app::commands::bodies {

void get_pending_update(App& app, const json&, const Reply& reply) {
    std::optional<std::string> version;
    {
        auto pending = app.state<PendingUpdate>().cell.lock();
        version = *pending;
    }
    reply.ok(version ? json(*version) : json(nullptr));
}

// Runs as a task of its own: the dispatcher returns at once, and the task
// answers only a failure (a success restarts the program).
void install_update(App& app, const json&, const Reply& reply) {
    std::thread([handle = app.handle(), reply] {
        auto installed = app::install_update(*handle);
        if (!installed) reply.err(installed.error());
    }).detach();
}

}  // namespace norvu::app::commands::bodies
