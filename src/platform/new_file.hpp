#pragma once

// Saving under a name of one's own: folders made as needed, the name limit
// of a folder, and a file created exclusively. Failures are the system's
// error numbers, for the caller to word.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace norvu::platform {

// mkdir -p with 0777 under the umask, from the deepest folder up as far as
// needed; a folder (or a link to one) that exists already is fine.
std::expected<void, int> create_folders(const std::string& folder);

// The longest file name `folder` takes, in bytes (255 when it cannot say).
std::size_t name_limit(const std::string& folder);

// Creates `path` exclusively, never through a link (a dangling link or a
// file someone else made meanwhile counts as taken: EEXIST), and writes
// `bytes` whole. A failed write leaves nothing under the name.
std::expected<void, int> write_new_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace norvu::platform
