#pragma once

#include <cstddef>
#include <string_view>

namespace norvu::core {

// Byte length of the white-space character (Unicode White_Space, UTF-8)
// starting at `i`, 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t i);
// The same for the character ending at `end`.
std::size_t white_space_before(std::string_view s, std::size_t end);

// White space removed at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace norvu::core
