#pragma once

// Saving under a name of one's own: folders made as needed, the name limit
// of a folder, and a new file written where nobody sees it and named only
// once it is whole. Failures are the system's error numbers, for the caller
// to word.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvu::platform {

// mkdir -p with 0777 under the umask, from the deepest folder up as far as
// needed; a folder (or a link to one) that exists already is fine.
std::expected<void, int> create_folders(const std::string& folder);

// The longest file name `folder` takes, in bytes (255 when it cannot say).
std::size_t name_limit(const std::string& folder);

// Where a folder's file system has no unnamed files, a new file is written
// under a hidden name: this prefix and 16 hexadecimal digits.
inline constexpr std::string_view k_hidden_save_prefix = ".norvu-save-";

// A new file in a folder, filled piece by piece and given a name only once it
// is whole and on the disk, so a kill, a crash or a power cut never leaves a
// short file under a name a person sees.
//
// `create` makes it unnamed (O_TMPFILE), which leaves nothing behind by
// itself. Where the file system cannot, it takes a hidden name of the pattern
// above, locked while a live save holds it; the folder is first noted in
// `record` (when given), so that the next start finds what a kill left there
// (`clean_recorded_folders`). `publish` flushes the file and links it under
// `name` in its folder without ever replacing what is there: EEXIST when the
// name is taken (a dangling link included), for the caller to try the next.
// Until published, dropping it leaves nothing.
class NewFile {
public:
    // `hidden_name` takes the fallback road where unnamed files would work too.
    enum class Hiding { unnamed, hidden_name };
    static std::expected<NewFile, int> create(const std::string& folder, const std::string& record = {},
                                              Hiding hiding = Hiding::unnamed);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    std::expected<void, int> write(std::span<const std::uint8_t> bytes);
    // Flushed once, then linked; a published file is closed and kept.
    std::expected<void, int> publish(const std::string& name);
    // Closes it and leaves nothing of it.
    void discard();

private:
    NewFile(int folder, int fd, std::string hidden) : folder_(folder), fd_(fd), hidden_(std::move(hidden)) {}
    void close_all();

    int folder_ = -1;
    int fd_ = -1;
    std::string hidden_;  // the hidden name, on the fallback road
    bool flushed_ = false;
    bool tidied_ = false;  // the folder's leftovers were removed before the first link
};

// Removes from `folder` the hidden files of saves that ended unfinished:
// names of the pattern above, regular files of ours, held by no live save.
// Nothing else is touched.
std::expected<void, int> remove_leftovers(const std::string& folder);

// At start: removes the leftovers in every folder `record` names and in
// `also`, then forgets the noted folders that are clean now (a folder noted
// by a save of this run, or one that could not be looked at, stays noted).
void clean_recorded_folders(const std::string& record, const std::vector<std::string>& also);

}  // namespace norvu::platform
