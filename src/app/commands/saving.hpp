#pragma once

// Saving a downloaded document under a free name, and the folders around it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "platform/new_file.hpp"
#include "platform/result.hpp"

namespace norvu::app::commands {

struct SavedFile {
    std::string file_name;
    std::string path;
};

// "Permission denied (os error 13)": how system errors reach the pages.
std::string os_error_text(int error);

using core::trim_white_space;

// Where a save without a folder goes (the platform's Downloads folder).
using DefaultFolder = std::function<Result<std::string>()>;

// The name a file is saved under before the free-name rule: the last
// component of `file_name`, where both "/" and NUL separate components.
std::string requested_name(std::string_view file_name);

// The free-name rule's candidates: n = 0 is the requested name itself (only
// for a name that is not empty, "." or ".."), n >= 1 the numbered forms. The
// stem is shortened on a UTF-8 boundary so that the candidate fits in
// `name_limit` bytes; none when even that cannot fit.
std::optional<std::string> name_candidate(std::string_view name, uint64_t n, size_t name_limit = 255);

// The whole save: folder chosen (an absolute `download_dir`, or the default;
// "unknown path" without one) and created with its parents, the bytes
// written where nobody sees them and flushed, then the file given its free
// name without replacing anything (a name taken meanwhile, a dangling link
// included, goes on to the next number). A failure leaves nothing behind.
// `record`: where the folder is noted when its file system needs a hidden
// temporary name (none: not noted).
Result<SavedFile> save_downloaded_file(const std::optional<std::string>& download_dir, std::string_view file_name,
                                       std::span<const uint8_t> bytes, const DefaultFolder& default_folder = {},
                                       const std::string& record = {});

// The same save for bytes still to come: the folder chosen and created and
// the new file made in it, unnamed; `publish` gives it its free name once the
// bytes are in. Dropping it unpublished leaves nothing.
struct NewDownload {
    std::string folder;
    std::string name;  // the requested name
    platform::NewFile file;
    // On failure the file is dropped.
    Result<SavedFile> publish();
};
Result<NewDownload> create_downloaded_file(const std::optional<std::string>& download_dir, std::string_view file_name,
                                           const DefaultFolder& default_folder = {}, const std::string& record = {});

// Where the program notes the folders given a hidden temporary file, in its
// data folder named `identifier`; empty when there is no data folder.
std::string unfinished_saves_record(const std::string& identifier);

inline constexpr const char* k_relative_folder_text = "下载文件夹必须是绝对路径";

}  // namespace norvu::app::commands
