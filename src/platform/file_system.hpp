#pragma once

// Files and folders by name: what a name is, what a folder holds, removing
// a file, a private temporary folder, permissions and an atomic exchange of
// two names. Failures are the system's error numbers, for the caller to word.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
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

// Whether `path` itself (a link not followed) is a regular file its owner
// may run.
bool is_executable_file(const std::string& path);

// Creates a folder only we may enter, named `prefix` and six random
// characters; its path.
std::expected<std::string, int> make_temporary_folder(const std::string& prefix);

// Sets the permission bits of `path` (0755 and the like).
std::expected<void, int> set_mode(const std::string& path, unsigned mode);

// Swaps what the two names point at in one step: at every moment each name
// holds one of the two. Both must exist, on the same file system.
std::expected<void, int> exchange_paths(const std::string& a, const std::string& b);

// A file's bytes mapped read-only: the system reads them in as they are used
// and may drop them again, so even a large file is not copied into the
// process's memory. An empty file maps to no bytes.
class MappedFile {
public:
    static std::expected<MappedFile, int> open(const std::string& path);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile();
    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace norvu::platform
