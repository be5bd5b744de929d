// Asks an X11 window to close the way a window manager's close button does:
// a WM_DELETE_WINDOW client message. Without a window manager there is no
// other way to close a window normally (destroying it is not a close).
//
//   close_window WINDOW_ID

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace tonkelo::e2e {
namespace {

bool takes_delete_window(Display* display, Window window, Atom delete_window) {
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(display, window, &protocols, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            found = found || protocols[i] == delete_window;
        }
        XFree(protocols);
    }
    return found;
}

int close_window(const char* id_text) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(id_text, &end, 0);
    if (end == id_text || *end != '\0' || id == 0) {
        std::fprintf(stderr, "close_window: not a window id: %s\n", id_text);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "close_window: cannot open the display\n");
        return 1;
    }
    const Window window = id;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!takes_delete_window(display, window, delete_window)) {
        std::fprintf(stderr, "close_window: window %s does not take WM_DELETE_WINDOW\n", id_text);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

} // namespace
} // namespace tonkelo::e2e

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_window WINDOW_ID\n");
        return 2;
    }
    return tonkelo::e2e::close_window(argv[1]);
}
