/* Takes the clipboard and then never answers a request for it, as a hung
 * program that still owns the selection would. Prints "owner" once it is
 * the owner; runs until killed. */
#include <stdio.h>
#include <unistd.h>
#include <X11/Xlib.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    if (XGetSelectionOwner(display, clipboard) != window) return 2;
    printf("owner\n");
    fflush(stdout);
    for (;;) pause();
}
