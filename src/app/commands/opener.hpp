#pragma once

// Opening a saved file in its default application and showing it in the
// file manager: the desktop's stand-ins for macOS's `open` and `open -R`.
// Where xdg-open does not know the desktop (a plain window manager) it runs
// the viewer in the foreground, so the opener may run until the file is
// closed: it is waited for on a thread of its own, never by the caller.

#include <functional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/result.hpp"

namespace norvu::app::commands {

// Runs a program found on PATH, arguments passed directly, and waits for it.
// The exit status, -1 when it ended by a signal; an error when it could not
// be started.
Result<int> run_and_wait(const std::vector<std::string>& argv);

// file:// URI of a path, every byte outside the unreserved set escaped.
std::string file_uri(const std::string& path);

inline constexpr const char* k_open_failed = "打开文件失败";
inline constexpr const char* k_reveal_failed = "打开所在文件夹失败";

// How an open or a reveal ended, told once from the thread that waited.
using Opened = std::function<void(Result<void>)>;

// The desktop's opener on `path`.
void open_path(const std::string& path, Opened done);
// The file manager's ShowItems when one answers, else the desktop's opener on the
// parent folder. A path that does not exist fails like `open -R` does.
void reveal_path(const std::string& path, platform::FileManager* file_manager, Opened done);

}  // namespace norvu::app::commands
