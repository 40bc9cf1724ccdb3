#pragma once

// Desktop facilities around saved files: the folder picker and the file
// manager's "show this item" request. Both are optional: a backend without
// them answers nullptr from its Platform accessor.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Modal, for choosing one folder, no title or message of our own. Runs on
    // the main thread (callers carry it there). None when cancelled.
    virtual std::optional<std::string> pick_folder(const std::optional<std::string>& start_folder) = 0;
};

class FileManager {
public:
    virtual ~FileManager() = default;
    using Shown = std::function<void(Result<void>)>;
    // Asks the desktop's file manager to show these file:// URIs selected
    // (org.freedesktop.FileManager1.ShowItems) and tells `done` once, on any
    // thread, how it went: failed when no file manager answers. The caller's
    // thread does not wait for the answer (a file manager may take seconds).
    virtual void show_items(const std::vector<std::string>& uris, Shown done) = 0;
};

}  // namespace norvu::platform
