#pragma once

// The atomic file write, as the layers above the platform name it.

#include "platform/atomic_file.hpp"

namespace norvu::core {

using platform::write_file_atomically;
using platform::write_temporary_beside;

}  // namespace norvu::core
