#pragma once

#include <string_view>

namespace norvu::app::services {

// The shell service's default open pattern,
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ with \w as [A-Za-z0-9_].
bool shell_open_allowed(std::string_view target);

}  // namespace norvu::app::services
