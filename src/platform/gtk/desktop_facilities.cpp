// The platform's optional facilities, made on first use.

#include "platform/gtk/desktop_facilities.hpp"
#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {

FolderPicker* GtkPlatform::folder_picker() {
    std::call_once(facilities_once_, [this] { make_facilities(); });
    return folder_picker_.get();
}

FileManager* GtkPlatform::file_manager() {
    std::call_once(facilities_once_, [this] { make_facilities(); });
    return file_manager_.get();
}

Hotkeys* GtkPlatform::hotkeys() {
    std::call_once(facilities_once_, [this] { make_facilities(); });
    return hotkeys_.get();
}

// GDK objects belong to the main thread.
void GtkPlatform::make_facilities() {
    run_on_main_thread([this] {
        folder_picker_ = make_folder_picker();
        file_manager_ = make_file_manager();
        hotkeys_ = make_x11_hotkeys();
    });
}

}  // namespace norvu::platform::gtk
