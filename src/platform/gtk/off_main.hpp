#pragma once

// One background thread for the backend's own work that grows with a
// payload's size (parking a large answer) when it would otherwise run on the
// main thread. Tasks run one after another, in the order given.

#include <functional>

namespace norvu::platform::gtk {

void run_off_main(std::function<void()> task);

}  // namespace norvu::platform::gtk
