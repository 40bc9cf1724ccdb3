#pragma once

// The folder picker, the file manager request and the X11 hotkeys of the GTK
// backend. Built on the main thread once GTK is up.

#include <memory>

#include "platform/files.hpp"
#include "platform/hotkeys.hpp"

namespace norvu::platform::gtk {

std::unique_ptr<FolderPicker> make_folder_picker();
std::unique_ptr<FileManager> make_file_manager();
// None when the display is not an X11 one.
std::unique_ptr<Hotkeys> make_x11_hotkeys();

}  // namespace norvu::platform::gtk
