/* Takes the clipboard and answers a request for its text incrementally
 * (INCR), as a program sends a huge copy, but never finishes: each time the
 * requestor has taken a part, the next one (a few bytes) comes 200 ms later,
 * well within any wait for the next part. Prints "owner" once it is the
 * owner; exits when another copy takes the clipboard. */
#include <stdio.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "clipboard_owner.h"

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    Atom targets = XInternAtom(display, "TARGETS", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom incr = XInternAtom(display, "INCR", False);
    if (own_clipboard(display)) return 2;

    Window requestor = None;
    Atom property = None;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear) return 0;
        if (event.type == PropertyNotify) {
            XPropertyEvent* change = &event.xproperty;
            if (change->window != requestor || change->atom != property || change->state != PropertyDelete) continue;
            usleep(200 * 1000);
            XChangeProperty(display, requestor, property, utf8, 8, PropModeReplace, (const unsigned char*)"ab", 2);
            XFlush(display);
            continue;
        }
        if (event.type != SelectionRequest) continue;
        XSelectionRequestEvent* request = &event.xselectionrequest;
        XSelectionEvent notify = {.type = SelectionNotify,
                                  .display = display,
                                  .requestor = request->requestor,
                                  .selection = request->selection,
                                  .target = request->target,
                                  .property = request->property,
                                  .time = request->time};
        if (request->target == targets) {
            Atom offered[] = {targets, utf8};
            XChangeProperty(display, request->requestor, request->property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char*)offered, 2);
        } else if (request->target == utf8 && request->property != None) {
            // A new request drops the transfer under way.
            requestor = request->requestor;
            property = request->property;
            XSelectInput(display, requestor, PropertyChangeMask);
            long size = 1 << 20;
            XChangeProperty(display, requestor, property, incr, 32, PropModeReplace, (const unsigned char*)&size, 1);
        } else {
            notify.property = None;
        }
        XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&notify);
        XFlush(display);
    }
}
