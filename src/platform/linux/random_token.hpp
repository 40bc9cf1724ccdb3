#pragma once

// Random tokens from the kernel, for secrets and ids a page must not guess.

#include <cstddef>
#include <string>

#include "platform/result.hpp"

namespace norvu::platform::linux {

// `count` random bytes from the kernel, hex encoded; an error when the
// kernel has none to give.
Result<std::string> random_hex(std::size_t count);

}  // namespace norvu::platform::linux
