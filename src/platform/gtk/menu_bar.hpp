#pragma once

// The menu bar drawn inside a window, for the desktops that show no global
// menu (most of them): the way programs that draw their own window header
// offer it. Main thread.

#include <gtk/gtk.h>

namespace norvu::platform::gtk {

// Puts `content` into `window`. With a menu, the menu's bar lies over the
// top left of the content: hidden until Alt is pressed and released alone or
// the menu bar key (F10) is pressed, hidden again when its menu closes, when
// Alt is pressed alone again, or when the window loses the focus. Lying over
// the content, it never changes the content's size.
void add_window_content(GtkWindow* window, GtkWidget* content, GMenuModel* menu);

}  // namespace norvu::platform::gtk
