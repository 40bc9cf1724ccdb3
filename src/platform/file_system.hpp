#pragma once

// Looking at files without opening them: what a name is, what a folder
// holds, and removing a file. Failures are the system's error numbers, for
// the caller to word.

#include <expected>
#include <string>
#include <vector>

namespace norvu::platform {

enum class FileKind { missing, regular, folder, other };

// What `path` itself is, a link not followed (a link is `other`). A name that
// does not exist is `missing`; any other failure to look is the error.
std::expected<FileKind, int> file_kind(const std::string& path);

// The names of the entries of `folder`, "." and ".." left out, in no order.
std::expected<std::vector<std::string>, int> list_folder(const std::string& folder);

// Removes the name `path` (not a folder).
std::expected<void, int> remove_file(const std::string& path);

}  // namespace norvu::platform
