// A window manager's close request (a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW) sent to one
// X window. Include it after other headers: Xlib's macros (None, Bool, Status) clash with many.
#pragma once

#include <X11/Xlib.h>

namespace x11_close {

inline void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace x11_close
