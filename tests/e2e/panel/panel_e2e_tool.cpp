// Helpers for the panel's end-to-end test on a private X desktop:
//   panel_e2e_tool backdrop RRGGBB X Y W H   a plain coloured window beneath everything
//   panel_e2e_tool pixel X Y                 prints the screen's colour there as RRGGBB
//   panel_e2e_tool shot FILE.ppm             saves the whole screen (test artefact)
//   panel_e2e_tool game RRGGBB TITLE X Y W H  a stand-in game: a managed, undecorated window
//                                             of one colour that names its process id
//   panel_e2e_tool hotkey-pixels X Y TIMEOUT_MS  presses Ctrl+Alt+G through XTest and prints
//                                             the milliseconds until the screen's colour at
//                                             X Y changes (exit 1 when it does not in time)
// Reading a saved screen (X Y W H is the part looked at):
//   panel_e2e_tool near FILE X Y W H RRGGBB TOL   pixels within TOL of the colour on every channel
//   panel_e2e_tool diff A B X Y W H TOL [EX EY EW EH]
//                                             pixels differing by more than TOL, outside the
//                                             optional excluded rectangle; then their bounds
//   panel_e2e_tool bars FILE X Y W H MINLEN MIN  rows holding a run of at least MINLEN pixels
//                                             whose every channel is at least MIN, as groups
//                                             of adjacent rows "top bottom longest"
//   panel_e2e_tool bright FILE X Y W H MIN     pixels whose brightest channel is at least MIN
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

unsigned long pixel_of(XImage* image, int x, int y) {
    return XGetPixel(image, x, y) & 0xFFFFFF;
}

int backdrop(Display* d, const char* colour, int x, int y, int w, int h) {
    const unsigned long rgb = std::strtoul(colour, nullptr, 16);
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = rgb;
    const Window win =
        XCreateWindow(d, RootWindow(d, screen), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XStoreName(d, win, "panel-backdrop");
    XMapWindow(d, win);
    XLowerWindow(d, win);
    XFlush(d);
    std::printf("backdrop 0x%lx\n", win);
    std::fflush(stdout);
    for (;;)
        pause();
}

int pixel(Display* d, int x, int y) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 1;
    std::printf("%06lX\n", pixel_of(image, 0, 0));
    XDestroyImage(image);
    return 0;
}

bool read_pixel(Display* d, int x, int y, unsigned long& out) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    out = pixel_of(image, 0, 0);
    XDestroyImage(image);
    return true;
}

// The key press and the screen reads come from one client, so the time has no process start
// in it; each read is a round trip to the server, which the compositor's output reaches.
int hotkey_pixels(Display* d, int x, int y, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    unsigned long before = 0;
    if (!read_pixel(d, x, y, before))
        return 1;
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    const KeyCode g = XKeysymToKeycode(d, XK_g);
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XSync(d, False);
    const Clock::time_point sent = Clock::now();
    XTestFakeKeyEvent(d, g, True, 0);
    XFlush(d);
    bool changed = false;
    Clock::time_point seen = sent;
    unsigned long now = before;
    while (Clock::now() - sent < std::chrono::milliseconds(timeout_ms)) {
        if (!read_pixel(d, x, y, now))
            break;
        if (now != before) {
            seen = Clock::now();
            changed = true;
            break;
        }
        usleep(200);
    }
    XTestFakeKeyEvent(d, g, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XSync(d, False);
    if (!changed)
        return 1;
    std::printf("%.2f %06lX %06lX\n",
                std::chrono::duration<double, std::milli>(seen - sent).count(), before, now);
    return 0;
}

int shot(Display* d, const char* file) {
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen);
    const int h = DisplayHeight(d, screen);
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 1;
    std::FILE* f = std::fopen(file, "wb");
    if (f == nullptr)
        return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = pixel_of(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                          static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    std::fclose(f);
    XDestroyImage(image);
    return 0;
}

int game(Display* d, const char* colour, const char* title, int x, int y, int w, int h) {
    const unsigned long rgb = std::strtoul(colour, nullptr, 16);
    const Window win =
        XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, 0, rgb);
    XStoreName(d, win, title);
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    const long pid = getpid();
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    XChangeProperty(d, win, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), int(std::strlen(host)));
    // No decorations (Motif hints: flags = decorations, decorations = none), and the
    // position we were given, like a borderless game.
    const long motif[5] = {2, 0, 0, 0, 0};
    const Atom motif_atom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, win, motif_atom, motif_atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(d, win, &hints);
    XMapWindow(d, win);
    XFlush(d);
    std::printf("game 0x%lx\n", win);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
    }
}

// A saved screen (binary PPM as `shot` writes it).
struct Image {
    int w = 0;
    int h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const {
        return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    }
};

bool load(const char* file, Image& image) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> image.w >> image.h >> max;
    in.get();
    if (!in || magic != "P6" || max != 255 || image.w <= 0 || image.h <= 0)
        return false;
    image.rgb.resize(size_t(image.w) * size_t(image.h) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    return bool(in);
}

struct Box {
    int x0, y0, x1, y1;  // half-open, clipped to the image
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Box box(const Image& image, char** v) {
    const int x = std::atoi(v[0]), y = std::atoi(v[1]), w = std::atoi(v[2]), h = std::atoi(v[3]);
    return {std::clamp(x, 0, image.w), std::clamp(y, 0, image.h), std::clamp(x + w, 0, image.w),
            std::clamp(y + h, 0, image.h)};
}

int near(const Image& image, const Box& b, const char* colour, int tol) {
    const unsigned long rgb = std::strtoul(colour, nullptr, 16);
    const int want[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    long count = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const unsigned char* p = image.at(x, y);
            if (std::abs(p[0] - want[0]) <= tol && std::abs(p[1] - want[1]) <= tol &&
                std::abs(p[2] - want[2]) <= tol)
                ++count;
        }
    std::printf("%ld\n", count);
    return 0;
}

int diff(const Image& a, const Image& b, const Box& area, int tol, const Box* excluded) {
    if (a.w != b.w || a.h != b.h)
        return 1;
    long count = 0;
    Box bounds{a.w, a.h, -1, -1};
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x) {
            if (excluded != nullptr && excluded->contains(x, y))
                continue;
            const unsigned char* p = a.at(x, y);
            const unsigned char* q = b.at(x, y);
            if (std::abs(p[0] - q[0]) > tol || std::abs(p[1] - q[1]) > tol ||
                std::abs(p[2] - q[2]) > tol) {
                ++count;
                bounds = {std::min(bounds.x0, x), std::min(bounds.y0, y), std::max(bounds.x1, x),
                          std::max(bounds.y1, y)};
            }
        }
    if (count == 0)
        std::printf("0\n");
    else
        std::printf("%ld %d %d %d %d\n", count, bounds.x0, bounds.y0, bounds.x1, bounds.y1);
    return 0;
}

int bars(const Image& image, const Box& b, int min_len, int min) {
    int group_top = -1, group_longest = 0, previous = -2;
    auto flush = [&] {
        if (group_top >= 0)
            std::printf("%d %d %d\n", group_top, previous, group_longest);
    };
    for (int y = b.y0; y < b.y1; ++y) {
        int run = 0, longest = 0;
        for (int x = b.x0; x < b.x1; ++x) {
            const unsigned char* p = image.at(x, y);
            run = (p[0] >= min && p[1] >= min && p[2] >= min) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest < min_len)
            continue;
        if (y != previous + 1) {
            flush();
            group_top = y;
            group_longest = 0;
        }
        group_longest = std::max(group_longest, longest);
        previous = y;
    }
    flush();
    return 0;
}

int bright(const Image& image, const Box& b, int min) {
    long count = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const unsigned char* p = image.at(x, y);
            if (std::max({p[0], p[1], p[2]}) >= min)
                ++count;
        }
    std::printf("%ld\n", count);
    return 0;
}

// The commands that only read saved screens need no display.
int read_screens(const std::string& cmd, int argc, char** argv) {
    Image a;
    if (argc < 3 || !load(argv[2], a))
        return 1;
    if (cmd == "near" && argc == 9)
        return near(a, box(a, argv + 3), argv[7], std::atoi(argv[8]));
    if (cmd == "bars" && argc == 9)
        return bars(a, box(a, argv + 3), std::atoi(argv[7]), std::atoi(argv[8]));
    if (cmd == "bright" && argc == 8)
        return bright(a, box(a, argv + 3), std::atoi(argv[7]));
    if (cmd == "diff" && (argc == 9 || argc == 13)) {
        Image b;
        if (!load(argv[3], b))
            return 1;
        const Box area = box(a, argv + 4);
        if (argc == 9)
            return diff(a, b, area, std::atoi(argv[8]), nullptr);
        const Box excluded = box(a, argv + 9);
        return diff(a, b, area, std::atoi(argv[8]), &excluded);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string command = argv[1];
    if (command == "near" || command == "diff" || command == "bars" || command == "bright")
        return read_screens(command, argc, argv);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return 1;
    const std::string cmd = argv[1];
    if (cmd == "backdrop" && argc == 7)
        return backdrop(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                        std::atoi(argv[6]));
    if (cmd == "pixel" && argc == 4)
        return pixel(d, std::atoi(argv[2]), std::atoi(argv[3]));
    if (cmd == "hotkey-pixels" && argc == 5)
        return hotkey_pixels(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (cmd == "shot" && argc == 3)
        return shot(d, argv[2]);
    if (cmd == "game" && argc == 8)
        return game(d, argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                    std::atoi(argv[7]));
    return 2;
}
