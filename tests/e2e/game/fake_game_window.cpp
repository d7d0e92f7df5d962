// A stand-in game: one plain X window with the given title, position and size that announces
// its process id (_NET_WM_PID) like toolkit windows do. Runs until killed.
//   fake_game_window TITLE X Y WIDTH HEIGHT [desktop|fullscreen]
// With "desktop" the window says it is the desktop (_NET_WM_WINDOW_TYPE_DESKTOP), as a file
// manager's desktop does. With "fullscreen" it starts fullscreen (_NET_WM_STATE_FULLSCREEN) and
// asks the compositor to leave it unredirected (_NET_WM_BYPASS_COMPOSITOR = 1), as a game in
// exclusive fullscreen does.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool desktop = argc == 7 && std::strcmp(argv[6], "desktop") == 0;
    const bool fullscreen = argc == 7 && std::strcmp(argv[6], "fullscreen") == 0;
    if (argc != 6 && !desktop && !fullscreen) {
        std::fprintf(stderr, "usage: %s TITLE X Y WIDTH HEIGHT [desktop|fullscreen]\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return 1;
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const unsigned w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, w, h, 0, 0, 0x336699);
    const char* title = argv[1];
    XStoreName(dpy, win, title);
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False),
                    XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), std::strlen(title));
    const long pid = getpid();
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    XChangeProperty(dpy, win, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), std::strlen(host));
    // Ask the window manager to keep the position we were given.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(dpy, win, &hints);
    if (fullscreen) {
        const Atom state = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&state), 1);
        const long bypass = 1;
        XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_BYPASS_COMPOSITOR", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&bypass), 1);
    }
    if (desktop) {
        const Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    }
    XMapWindow(dpy, win);
    XFlush(dpy);
    std::printf("mapped 0x%lx\n", win);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
    }
}
