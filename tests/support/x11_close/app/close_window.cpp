// zandrel_close_window <window id>: asks one X window to close as a window manager's close button does, so
// that scripts can end the client the way a player does and see it exit normally.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "x11_close/x11_close.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Error: usage: zandrel_close_window <window id>\n");
        return 1;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        std::fprintf(stderr, "Error: '%.40s' is no window id\n", argv[1]);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "Error: no X display\n");
        return 1;
    }
    x11_close::request_close(display, static_cast<Window>(window));
    XCloseDisplay(display);
    return 0;
}
