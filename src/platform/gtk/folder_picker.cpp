// The folder picker and the file manager's ShowItems call.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/desktop_facilities.hpp"

namespace norvu::platform::gtk {
namespace {

// The window the picker belongs to: the active one of ours, if any.
GtkWindow* active_window() {
    g_autoptr(GList) windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (gtk_window_is_active(window)) found = window;
        if (found == nullptr && gtk_widget_get_visible(GTK_WIDGET(window))) found = window;
    }
    return found;
}

class GtkFolderPicker final : public FolderPicker {
public:
    std::optional<std::string> pick_folder(const std::optional<std::string>& start_folder) override {
        g_autoptr(GtkFileChooserNative) chooser = gtk_file_chooser_native_new(
            nullptr, active_window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        if (start_folder) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start_folder->c_str());
        std::optional<std::string> chosen;
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
            g_autofree gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            if (path) chosen = path;
        }
        return chosen;
    }
};

class DbusFileManager final : public FileManager {
public:
    // The call goes out and its answer (or its 5 s time-out) comes to the
    // calling thread's loop; nothing of this object is needed by then.
    void show_items(const std::vector<std::string>& uris, Shown done) override {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus == nullptr) return done(failure(error));
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
        for (const auto& uri : uris) g_variant_builder_add(&items, "s", uri.c_str());
        g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, answered, new Shown(std::move(done)));
    }

private:
    static void answered(GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shown> done(static_cast<Shown*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        (*done)(answer ? Result<void>() : failure(error));
    }
    static Result<void> failure(const GError* error) { return fail(error ? error->message : "D-Bus call failed"); }
};

}  // namespace

std::unique_ptr<FolderPicker> make_folder_picker() { return std::make_unique<GtkFolderPicker>(); }
std::unique_ptr<FileManager> make_file_manager() { return std::make_unique<DbusFileManager>(); }

}  // namespace norvu::platform::gtk
