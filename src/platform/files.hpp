#pragma once

// Desktop facilities around saved files: the folder picker and the file
// manager's "show this item" request. Both are optional: a backend without
// them answers nullptr from its Platform accessor.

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
    // Asks the desktop's file manager to show these file:// URIs selected
    // (org.freedesktop.FileManager1.ShowItems). Fails when no file manager
    // answers.
    virtual Result<void> show_items(const std::vector<std::string>& uris) = 0;
};

}  // namespace norvu::platform
