// window_close WINDOW: sends WM_DELETE_WINDOW to the X window WINDOW (decimal or 0x-prefixed hex, as
// xdotool prints it) on $DISPLAY. Status 0 once the request is sent, 1 on a bad id or no display.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

#include "x11_close/x11_close.hpp"

namespace {

std::optional<unsigned long> window_id(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // X ids are 29 bits; anything longer is not one.
    if (text.empty() || text.size() > 10) return std::nullopt;
    unsigned long value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    if (value == 0 || value > 0x1FFFFFFFul) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<unsigned long> window = argc == 2 ? window_id(argv[1]) : std::nullopt;
    if (!window) {
        std::fputs("Error: usage: window_close WINDOW (an X window id, decimal or 0x hex)\n", stderr);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("Error: cannot open the X display\n", stderr);
        return 1;
    }
    x11_close::request_close(display, static_cast<Window>(*window));
    XCloseDisplay(display);
    return 0;
}
