#include "platform/gtk/menu_bar.hpp"

#include <utility>

namespace norvu::platform::gtk {
namespace {

constexpr const char* k_state_key = "norvu-menu-bar";

// The bar of one window, freed with the window.
struct MenuBar {
    GtkWidget* bar = nullptr;  // owned by the overlay
    bool alt_alone = false;    // Alt went down with no modifier held, and nothing followed yet
    GdkEvent* waiting_key = nullptr;
    ~MenuBar() {
        if (waiting_key) gdk_event_free(waiting_key);
    }
};

MenuBar* bar_of(GtkWidget* window) { return static_cast<MenuBar*>(g_object_get_data(G_OBJECT(window), k_state_key)); }

bool is_alt(guint keyval) { return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R; }

GdkModifierType held_modifiers(const GdkEventKey* event) {
    return static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
}

// GTK's key for the menu bar (F10 unless the desktop says otherwise).
bool is_menu_bar_key(GtkWidget* window, const GdkEventKey* event) {
    g_autofree gchar* accel = nullptr;
    g_object_get(gtk_widget_get_settings(window), "gtk-menu-bar-accel", &accel, nullptr);
    if (!accel || !*accel) return false;
    guint keyval = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accelerator_parse(accel, &keyval, &modifiers);
    return keyval != 0 && event->keyval == keyval &&
           held_modifiers(event) == (modifiers & gtk_accelerator_get_default_mod_mask());
}

bool menu_open(const MenuBar& state) { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(state.bar)) != nullptr; }

gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer data) {
    auto& state = *static_cast<MenuBar*>(data);
    state.alt_alone = is_alt(event->keyval) && held_modifiers(event) == 0;
    if (gtk_widget_get_visible(state.bar) || !is_menu_bar_key(window, event)) return FALSE;
    // GTK opens a menu bar on its key only once the bar is on screen in its
    // place: shown now, the same key is handed to GTK again once it is.
    gtk_widget_show(state.bar);
    if (state.waiting_key) gdk_event_free(state.waiting_key);
    state.waiting_key = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& state = *static_cast<MenuBar*>(data);
    if (!is_alt(event->keyval) || !std::exchange(state.alt_alone, false)) return FALSE;
    gtk_widget_set_visible(state.bar, !gtk_widget_get_visible(state.bar));
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto& state = *static_cast<MenuBar*>(data);
    state.alt_alone = false;
    if (!menu_open(state)) gtk_widget_hide(state.bar);
    return FALSE;
}

gboolean hand_key_again(gpointer data) {
    MenuBar* state = bar_of(GTK_WIDGET(data));
    if (!state || !state->waiting_key) return G_SOURCE_REMOVE;
    GdkEvent* key = std::exchange(state->waiting_key, nullptr);
    if (gtk_widget_get_mapped(state->bar)) gtk_main_do_event(key);
    gdk_event_free(key);
    return G_SOURCE_REMOVE;
}

void on_bar_placed(GtkWidget* bar, GdkRectangle*, gpointer data) {
    auto& state = *static_cast<MenuBar*>(data);
    if (!state.waiting_key) return;
    GtkWidget* window = gtk_widget_get_toplevel(bar);
    g_idle_add_full(G_PRIORITY_DEFAULT, hand_key_again, g_object_ref(window), g_object_unref);
}

void on_menu_closed(GtkMenuShell* bar, gpointer) { gtk_widget_hide(GTK_WIDGET(bar)); }

}  // namespace

void add_window_content(GtkWindow* window, GtkWidget* content, GMenuModel* menu) {
    if (!menu) {
        gtk_container_add(GTK_CONTAINER(window), content);
        return;
    }
    auto* state = new MenuBar;
    g_object_set_data_full(G_OBJECT(window), k_state_key, state,
                           [](gpointer data) { delete static_cast<MenuBar*>(data); });

    GtkWidget* bar = gtk_menu_bar_new_from_model(menu);
    state->bar = bar;
    gtk_widget_set_halign(bar, GTK_ALIGN_START);
    gtk_widget_set_valign(bar, GTK_ALIGN_START);
    gtk_widget_set_no_show_all(bar, TRUE);
    // Over the page's own header the bar needs a ground of its own: a
    // transparent window shows nothing behind it.
    g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "menubar { background-color: @theme_bg_color; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect(bar, "deactivate", G_CALLBACK(on_menu_closed), nullptr);
    g_signal_connect_after(bar, "size-allocate", G_CALLBACK(on_bar_placed), state);

    // Before the bar joins the window, so these see the keys ahead of GTK's
    // own menu bar key handler.
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), state);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_release), state);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), state);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), content);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
    gtk_widget_show(overlay);
    gtk_container_add(GTK_CONTAINER(window), overlay);
}

}  // namespace norvu::platform::gtk
