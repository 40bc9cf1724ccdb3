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
// "unknown path" without one),
// created with its parents, a free name taken by creating the file
// exclusively (never following a link), the bytes written. A failed write
// leaves nothing behind under the chosen name.
Result<SavedFile> save_downloaded_file(const std::optional<std::string>& download_dir, std::string_view file_name,
                                       std::span<const uint8_t> bytes, const DefaultFolder& default_folder = {});

// The same save for bytes still to come: the folder chosen and created and
// the new file created under a free name, empty; dropping `file` unkept
// removes it again.
struct NewDownload {
    SavedFile saved;
    platform::NewFile file;
};
Result<NewDownload> create_downloaded_file(const std::optional<std::string>& download_dir, std::string_view file_name,
                                           const DefaultFolder& default_folder = {});

inline constexpr const char* k_relative_folder_text = "下载文件夹必须是绝对路径";

}  // namespace norvu::app::commands
