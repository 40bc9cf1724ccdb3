/* Takes the clipboard with a Markdown text of at least BYTES bytes (argv[1])
 * that it makes up as it goes, offered as UTF8_STRING and sent the way a
 * program sends a huge copy: incrementally (INCR), one part of 256 KiB each
 * time the requestor deletes the last. Prints "owner" once it is the owner;
 * "complete" when a requestor has taken the whole text; once another copy
 * takes the clipboard, prints "served N" (the bytes all requestors took) and
 * exits. A new request drops the transfer under way. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "clipboard_owner.h"

#define PART (256 * 1024)

static const char head[] = "# 回答\n\n";
static const char line[] = "- 第二点 **重点** 0123456789 abcdefghijklmnopqrstuvwxyz\n";

/* The text's bytes from `at`: the head, then the line again and again. */
static void text_at(unsigned long long at, char* out, size_t size) {
    size_t head_size = sizeof head - 1, line_size = sizeof line - 1;
    for (size_t i = 0; i < size; i++, at++) {
        out[i] = at < head_size ? head[at] : line[(at - head_size) % line_size];
    }
}

struct transfer {
    Window requestor;
    Atom property;
    unsigned long long sent;
    int active;
    int done;  // the last (empty) part is out
};

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    unsigned long long wanted = strtoull(argv[1], NULL, 10);
    size_t head_size = sizeof head - 1, line_size = sizeof line - 1;
    /* Whole lines, so the text is valid UTF-8 to its end. */
    unsigned long long total = head_size + (wanted + line_size - 1) / line_size * line_size;
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    Atom incr = XInternAtom(display, "INCR", False);
    if (own_clipboard(display)) return 2;

    static char part[PART];
    struct transfer current = {0};
    unsigned long long served = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear) break;
        if (event.type == SelectionRequest) {
            XSelectionRequestEvent* request = &event.xselectionrequest;
            XSelectionEvent reply = {.type = SelectionNotify,
                                     .display = request->display,
                                     .requestor = request->requestor,
                                     .selection = request->selection,
                                     .target = request->target,
                                     .property = request->property ? request->property : request->target,
                                     .time = request->time};
            if (request->target == targets) {
                Atom offered[] = {targets, utf8};
                XChangeProperty(display, request->requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                (unsigned char*)offered, 2);
            } else if (request->target == utf8) {
                if (current.active) XSelectInput(display, current.requestor, NoEventMask);
                current = (struct transfer){request->requestor, reply.property, 0, 1, 0};
                XSelectInput(display, request->requestor, PropertyChangeMask);
                long size = total > 0x7fffffff ? 0x7fffffff : (long)total;
                XChangeProperty(display, request->requestor, reply.property, incr, 32, PropModeReplace,
                                (unsigned char*)&size, 1);
            } else {
                reply.property = None;
            }
            XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&reply);
            XFlush(display);
            continue;
        }
        if (event.type == PropertyNotify && current.active && event.xproperty.window == current.requestor &&
            event.xproperty.atom == current.property && event.xproperty.state == PropertyDelete) {
            if (current.done) {
                XSelectInput(display, current.requestor, NoEventMask);
                current.active = 0;
                printf("complete\n");
                fflush(stdout);
                continue;
            }
            size_t size = total - current.sent < PART ? (size_t)(total - current.sent) : PART;
            text_at(current.sent, part, size);
            XChangeProperty(display, current.requestor, current.property, utf8, 8, PropModeReplace,
                            (unsigned char*)part, (int)size);
            current.sent += size;
            served += size;
            if (size == 0) current.done = 1;
            XFlush(display);
        }
    }
    printf("served %llu\n", served);
    fflush(stdout);
    return 0;
}
