// The menu bar (a GMenu model on the application, exported on D-Bus for
// desktops with a global menu, and drawn by menu_bar.cpp over the windows in
// the task list), its predefined actions, the About panel and the modal alert.

#include <array>

#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/web_window.hpp"

namespace norvu::platform::gtk {
namespace {

struct PredefinedAction {
    PredefinedItem item;
    const char* action;
    const char* accel;  // bound on the windows when the item is in the menu bar
};

constexpr std::array k_predefined{
    PredefinedAction{PredefinedItem::about, "about", nullptr},
    PredefinedAction{PredefinedItem::hide, "hide", nullptr},
    PredefinedAction{PredefinedItem::hide_others, "hide-others", nullptr},
    PredefinedAction{PredefinedItem::show_all, "show-all", nullptr},
    PredefinedAction{PredefinedItem::quit, "quit", "<Primary>q"},
    PredefinedAction{PredefinedItem::close_window, "close-window", "<Primary>w"},
    PredefinedAction{PredefinedItem::undo, "undo", nullptr},
    PredefinedAction{PredefinedItem::redo, "redo", nullptr},
    PredefinedAction{PredefinedItem::cut, "cut", nullptr},
    PredefinedAction{PredefinedItem::copy, "copy", nullptr},
    PredefinedAction{PredefinedItem::paste, "paste", nullptr},
    PredefinedAction{PredefinedItem::select_all, "select-all", nullptr},
    PredefinedAction{PredefinedItem::fullscreen, "fullscreen", "F11"},
    PredefinedAction{PredefinedItem::minimize, "minimize", "<Primary>m"},
    PredefinedAction{PredefinedItem::zoom, "zoom", nullptr},
    PredefinedAction{PredefinedItem::bring_all_to_front, "bring-all-to-front", nullptr},
};

const PredefinedAction& predefined_action(PredefinedItem item) {
    for (const auto& entry : k_predefined) {
        if (entry.item == item) return entry;
    }
    return k_predefined.front();
}

void close_about(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

}  // namespace

void GtkPlatform::install_actions() {
    GActionMap* map = G_ACTION_MAP(app_.get());
    for (const auto& entry : k_predefined) {
        g_autoptr(GSimpleAction) action = g_simple_action_new(entry.action, nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(on_action), this);
        g_action_map_add_action(map, G_ACTION(action));
    }
    g_autoptr(GSimpleAction) custom = g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING);
    g_signal_connect(custom, "activate", G_CALLBACK(on_action), this);
    g_action_map_add_action(map, G_ACTION(custom));
}

void GtkPlatform::on_action(GSimpleAction* action, GVariant* parameter, gpointer data) {
    auto& self = *static_cast<GtkPlatform*>(data);
    std::string_view name = g_action_get_name(G_ACTION(action));
    if (name == "menu-item") {
        if (parameter && self.handlers_.on_menu_event)
            self.handlers_.on_menu_event(g_variant_get_string(parameter, nullptr));
        return;
    }
    if (name == "quit") {
        // Quit ends the program whatever the windows would rather do.
        self.exit_on_main(0);
        return;
    }
    if (name == "about") return self.show_about();
    if (name == "hide-others") return;  // no counterpart on this desktop
    if (name == "hide") return self.hide_windows();
    if (name == "show-all") return self.show_hidden_windows();
    if (name == "bring-all-to-front") return self.bring_shown_windows_forward();
    auto focused = self.focused_window();
    if (!focused) return;
    if (name == "close-window") {
        (void)focused->request_close();
    } else if (name == "minimize") {
        (void)focused->minimize();
    } else if (name == "zoom") {
        (void)focused->toggle_maximize();
    } else if (name == "fullscreen") {
        (void)focused->toggle_fullscreen();
    } else if (name == "undo") {
        (void)focused->edit(EditAction::undo);
    } else if (name == "redo") {
        (void)focused->edit(EditAction::redo);
    } else if (name == "cut") {
        (void)focused->edit(EditAction::cut);
    } else if (name == "copy") {
        (void)focused->edit(EditAction::copy);
    } else if (name == "paste") {
        (void)focused->edit(EditAction::paste);
    } else if (name == "select-all") {
        (void)focused->edit(EditAction::select_all);
    }
}

// The windows on screen go away with the program; those already hidden (a
// panel the close rule put away, a dismissed reminder) are no business of it.
void GtkPlatform::hide_windows() {
    auto all = windows_;
    for (auto& window : all) {
        if (!window->is_visible().value_or(false)) continue;
        (void)window->hide();
        hidden_with_program_.insert(window->label());
    }
}

// Only what "hide" put away comes back, and only while nothing else has
// hidden it since.
void GtkPlatform::show_hidden_windows() {
    auto labels = std::exchange(hidden_with_program_, {});
    for (const auto& label : labels) {
        if (auto window = find_window(label); window && !window->is_visible().value_or(true)) (void)window->show();
    }
}

// The shown windows come forward, the one used last on top; hidden and
// minimised ones stay as they are.
void GtkPlatform::bring_shown_windows_forward() {
    auto last = focused_window();
    auto all = windows_;
    for (auto& window : all) {
        if (window == last || !window->is_visible().value_or(false) || window->is_minimized().value_or(true)) continue;
        (void)window->set_focus();
    }
    if (last && last->is_visible().value_or(false) && !last->is_minimized().value_or(true)) (void)last->set_focus();
}

void GtkPlatform::window_hidden(WebWindow& window) { hidden_with_program_.erase(window.label()); }

Result<void> GtkPlatform::set_menu_bar(const MenuBar& menu) {
    auto done = dispatcher_->call([&] {
        build_menu_bar(menu);
        return true;
    });
    if (!done) return fail("the event loop is not running");
    return {};
}

void GtkPlatform::build_menu_bar(const MenuBar& menu) {
    for (const auto& entry : k_predefined) {
        if (entry.accel) {
            std::string action = std::string("app.") + entry.action;
            const char* none[] = {nullptr};
            gtk_application_set_accels_for_action(app_.get(), action.c_str(), none);
        }
    }
    g_autoptr(GMenu) bar = g_menu_new();
    for (const Submenu& submenu : menu.submenus) {
        g_autoptr(GMenu) items = g_menu_new();
        g_autoptr(GMenu) section = g_menu_new();
        // Separators become section boundaries, the GMenu way of drawing them.
        auto close_section = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
                g_menu_append_section(items, nullptr, G_MENU_MODEL(section));
            }
            g_object_unref(std::exchange(section, g_menu_new()));
        };
        for (const MenuItem& item : submenu.items) {
            if (item.kind == MenuItem::Kind::separator) {
                close_section();
                continue;
            }
            g_autoptr(GMenuItem) entry = nullptr;
            if (item.kind == MenuItem::Kind::custom) {
                entry = g_menu_item_new(item.text.c_str(), nullptr);
                g_menu_item_set_action_and_target_value(entry, "app.menu-item", g_variant_new_string(item.id.c_str()));
            } else {
                const PredefinedAction& predefined = predefined_action(item.predefined);
                std::string action = std::string("app.") + predefined.action;
                entry = g_menu_item_new(item.text.c_str(), action.c_str());
                if (predefined.accel) {
                    g_menu_item_set_attribute(entry, "accel", "s", predefined.accel);
                    const char* accels[] = {predefined.accel, nullptr};
                    gtk_application_set_accels_for_action(app_.get(), action.c_str(), accels);
                }
            }
            g_menu_append_item(section, entry);
        }
        close_section();
        g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(items));
    }
    gtk_application_set_menubar(app_.get(), G_MENU_MODEL(bar));
    about_ = menu.about;
}

void GtkPlatform::show_about() {
    if (about_dialog_) {
        gtk_window_present(GTK_WINDOW(about_dialog_));
        return;
    }
    GtkWidget* dialog = gtk_about_dialog_new();
    auto* about = GTK_ABOUT_DIALOG(dialog);
    if (about_) {
        gtk_about_dialog_set_program_name(about, about_->name.c_str());
        std::string version = about_->version;
        if (!about_->short_version.empty()) version += " (" + about_->short_version + ")";
        gtk_about_dialog_set_version(about, version.c_str());
        if (!about_->credits.empty()) gtk_about_dialog_set_comments(about, about_->credits.c_str());
        std::size_t side = about_->icon_size;
        if (side > 0 && about_->icon_rgba.size() == side * side * 4) {
            g_autoptr(GBytes) pixels = g_bytes_new(about_->icon_rgba.data(), about_->icon_rgba.size());
            g_autoptr(GdkPixbuf)
                logo = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(side),
                                                 static_cast<int>(side), static_cast<int>(side * 4));
            gtk_about_dialog_set_logo(about, logo);
        }
    }
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    g_signal_connect(dialog, "response", G_CALLBACK(close_about), nullptr);
    about_dialog_ = dialog;
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&about_dialog_));
    gtk_window_present(GTK_WINDOW(dialog));
}

void GtkPlatform::show_alert(const Alert& alert) {
    dispatcher_->call([&] {
        run_alert(alert);
        return true;
    });
}

void GtkPlatform::run_alert(const Alert& alert) {
    GtkMessageType type = alert.style == AlertStyle::critical  ? GTK_MESSAGE_ERROR
                          : alert.style == AlertStyle::warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
    bool titled = !alert.title.empty();
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                               titled ? alert.title.c_str() : alert.message.c_str());
    if (titled && !alert.message.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message.c_str());
    }
    gtk_window_set_title(GTK_WINDOW(dialog), alert.title.c_str());
    // No parent to stay above, so keep it over the panel by itself.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace norvu::platform::gtk
