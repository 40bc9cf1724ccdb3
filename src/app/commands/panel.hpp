#pragma once

#include <chrono>

#include "app/names.hpp"

namespace norvu::app::commands {

inline constexpr std::chrono::milliseconds k_auto_parse_link_delay{400};

// "auto-parse-link" (payload null) to every page; failures are dropped.
void emit_auto_parse_link(App& app);
// Body of the one-shot thread: waits `delay`, then emits. It does not look
// at the window again.
void emit_auto_parse_link_later(AppHandle app, std::chrono::milliseconds delay);

}  // namespace norvu::app::commands
