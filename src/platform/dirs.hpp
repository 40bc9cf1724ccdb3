#pragma once

#include <string>

#include "platform/result.hpp"

namespace norvu::platform {

// The user's folders, from the XDG variables with their usual fallbacks.
Result<std::string> home_dir();
Result<std::string> config_home();  // $XDG_CONFIG_HOME or ~/.config
Result<std::string> data_home();    // $XDG_DATA_HOME or ~/.local/share
// $XDG_RUNTIME_DIR, or a private folder of our own under the temp folder
// (created 0700, refused when someone else owns it).
Result<std::string> runtime_dir();
// The user's Downloads folder with `xdg-user-dir DOWNLOAD` semantics
// (user-dirs.dirs, then $XDG_DOWNLOAD_DIR), else ~/Downloads; "unknown path"
// without a home folder. Named, not checked.
Result<std::string> download_dir();

// Creates `path` and its missing parents with mode 0700.
Result<void> make_private_dirs(const std::string& path);

}  // namespace norvu::platform
