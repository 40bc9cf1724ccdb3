#pragma once

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace norvu::platform {

// Writes `bytes` to `path` through a temporary file in the same folder,
// flushed to disk and renamed over the old file, so a reader (or a crash)
// sees either the old content or the new, never half of it. `mode` is the
// file's permission bits.
Result<void> write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// The temporary file is written and flushed but not yet renamed (what a crash
// in between leaves behind); answers its path.
Result<std::string> write_temporary_beside(const std::string& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace norvu::platform
