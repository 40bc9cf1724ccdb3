#pragma once

#include <expected>
#include <string>

namespace norvu {

// Errors that a caller answers as text (most platform and command failures).
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace norvu
