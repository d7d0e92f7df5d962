// Outside-in show latency: presses Ctrl+Alt+KEY (KEY "g" unless given) through XTest and times
// until the screen shows a window's pixels, then presses it again and waits for the screen to be
// back as it was. Reads three full-width rows of the composited screen, so it needs no knowledge of
// where the window appears. With "escape" the window is sent away with the Escape key instead (a
// panel the hotkey only opens).
//   show_latency_probe ROUNDS [escape|toggle] [KEY]    prints "show <ms>" per round
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Desk {
    Display* d;
    Window root;
    int width;
    int height;
};

// The three rows as packed pixels.
std::vector<unsigned long> rows(const Desk& s) {
    std::vector<unsigned long> out;
    out.reserve(static_cast<std::size_t>(s.width) * 3);
    for (int i = 1; i <= 3; ++i) {
        XImage* img = XGetImage(s.d, s.root, 0, s.height * i / 4, static_cast<unsigned>(s.width), 1,
                                AllPlanes, ZPixmap);
        for (int x = 0; x < s.width; ++x)
            out.push_back(img != nullptr ? XGetPixel(img, x, 0) : 0);
        if (img != nullptr)
            XDestroyImage(img);
    }
    return out;
}

int changed(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const unsigned long x = a[i], y = b[i];
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = static_cast<int>((x >> shift) & 0xff),
                      cb = static_cast<int>((y >> shift) & 0xff);
            if (std::abs(ca - cb) > 24) {
                ++n;
                break;
            }
        }
    }
    return n;
}

void escape(const Desk& s) {
    const KeyCode k = XKeysymToKeycode(s.d, XK_Escape);
    XTestFakeKeyEvent(s.d, k, True, CurrentTime);
    XTestFakeKeyEvent(s.d, k, False, CurrentTime);
    XFlush(s.d);
}

void hotkey(const Desk& s, KeySym letter) {
    const KeyCode ctrl = XKeysymToKeycode(s.d, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(s.d, XK_Alt_L);
    const KeyCode g = XKeysymToKeycode(s.d, letter);
    for (KeyCode k : {ctrl, alt, g})
        XTestFakeKeyEvent(s.d, k, True, CurrentTime);
    for (KeyCode k : {g, alt, ctrl})
        XTestFakeKeyEvent(s.d, k, False, CurrentTime);
    XFlush(s.d);
}

// Polls until `done(changed pixels)` or the deadline; returns the time taken in ms, or -1.
template <typename Done>
double wait_screen(const Desk& s, const std::vector<unsigned long>& base, Clock::time_point start,
                   Done done) {
    const auto deadline = start + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (done(changed(base, rows(s))))
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const bool hide_with_escape = argc > 2 && std::string_view(argv[2]) == "escape";
    const KeySym letter =
        argc > 3 && argv[3][0] >= 'a' && argv[3][0] <= 'z' ? KeySym(argv[3][0]) : KeySym(XK_g);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    Desk s{d, DefaultRootWindow(d), DisplayWidth(d, DefaultScreen(d)),
           DisplayHeight(d, DefaultScreen(d))};
    const auto base = rows(s);
    for (int i = 0; i < rounds; ++i) {
        const auto pressed = Clock::now();
        hotkey(s, letter);
        const double shown = wait_screen(s, base, pressed, [](int n) { return n >= 60; });
        std::printf("show %.2f\n", shown);
        std::fflush(stdout);
        if (shown < 0)
            return 1;
        // Let the window settle before hiding it again: shows are measured from rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        if (hide_with_escape)
            escape(s);
        else
            hotkey(s, letter);
        if (wait_screen(s, base, Clock::now(), [](int n) { return n <= 10; }) < 0) {
            std::fprintf(stderr, "the window did not go away (%d pixels still differ)\n",
                         changed(base, rows(s)));
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    XCloseDisplay(d);
    return 0;
}
