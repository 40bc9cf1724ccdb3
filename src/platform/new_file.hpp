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

// A new file filled piece by piece: `create` makes `path` exclusively, never
// through a link (a dangling link or a file someone else made meanwhile
// counts as taken: EEXIST), and the file is removed again unless kept, so a
// failed write or a body cut short leaves nothing under the name.
class NewFile {
public:
    static std::expected<NewFile, int> create(const std::string& path);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    std::expected<void, int> write(std::span<const std::uint8_t> bytes);
    // Closes the file and keeps it; a failing close removes it.
    std::expected<void, int> keep();
    // Closes and removes it.
    void discard();

private:
    NewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

}  // namespace norvu::platform
