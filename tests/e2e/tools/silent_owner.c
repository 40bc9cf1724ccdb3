/* Takes the clipboard and then never answers a request for it, as a hung
 * program that still owns the selection would. Prints "owner" once it is
 * the owner; runs until killed. */
#include <stdio.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include "clipboard_owner.h"

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    if (own_clipboard(display)) return 2;
    for (;;) pause();
}
