/* What each stand-in clipboard owner does first: a window of its own takes
 * the CLIPBOARD selection, and "owner" is printed once it has it. */
#pragma once
#include <stdio.h>
#include <X11/Xlib.h>

static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;  // a requestor that went away
    return 0;
}

/* Nonzero when the selection could not be had. */
static int own_clipboard(Display* display) {
    XSetErrorHandler(ignore_errors);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    if (XGetSelectionOwner(display, clipboard) != window) return 1;
    printf("owner\n");
    fflush(stdout);
    return 0;
}
