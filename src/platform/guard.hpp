#pragma once

#include <functional>

namespace norvu::platform {

// Runs `call`, a handler of the application's called from the event loop
// (a tray or hotkey event); an exception it throws is logged under `what`
// and goes no further.
void call_guarded(const char* what, const std::function<void()>& call);

}  // namespace norvu::platform
