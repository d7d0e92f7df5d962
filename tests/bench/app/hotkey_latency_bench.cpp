// Key event -> on_hotkey scheduled, through the real global keyboard listener: keys are
// injected with XTest and timed until the matcher's callback has posted to a queue.
// Needs a DISPLAY (scripts/bench starts a private one). Budget: 2 ms.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app/hotkey.h"
#include "platform/keyboard_listener.h"

using Clock = std::chrono::steady_clock;

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no DISPLAY\n");
        return 1;
    }
    // A focused window that takes the keys, as the game would: the server only forwards
    // recorded events when it flushes output to some client.
    const Window game =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0, 0);
    XSelectInput(display, game, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(display, game);
    // Wait (bounded) until the window manager has mapped it; focus errors are not fatal.
    for (int waited_ms = 0; waited_ms < 3000; waited_ms += 10) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, game, MapNotify, &event))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSetInputFocus(display, game, RevertToParent, CurrentTime);
    XSync(display, False);
    std::mutex lock;
    std::condition_variable fired_cv;
    bool fired = false;
    Clock::time_point fired_at;
    corvale::HotkeyMatchers matchers([&] {
        std::lock_guard guard(lock);
        fired = true;
        fired_at = Clock::now();
        fired_cv.notify_one();
    });
    matchers.rebuild("<ctrl>+<alt>+g");
    auto listener = corvale::platform::make_global_keyboard_listener();
    if (!listener->start([&](const corvale::platform::KeyEvent& e) { matchers.feed(e); })) {
        std::fprintf(stderr, "listener did not start\n");
        return 1;
    }
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode g = XKeysymToKeycode(display, XK_g);
    // Warm up until the server delivers to the listener.
    for (int i = 0; i < 50; ++i) {
        XTestFakeKeyEvent(display, ctrl, True, 0);
        XTestFakeKeyEvent(display, alt, True, 0);
        XTestFakeKeyEvent(display, g, True, 0);
        XTestFakeKeyEvent(display, g, False, 0);
        XTestFakeKeyEvent(display, alt, False, 0);
        XTestFakeKeyEvent(display, ctrl, False, 0);
        XSync(display, False);
        std::unique_lock guard(lock);
        if (fired_cv.wait_for(guard, std::chrono::milliseconds(100), [&] { return fired; }))
            break;
    }
    std::vector<double> micros;
    int missed = 0;
    for (int i = 0; i < 300; ++i) {
        XTestFakeKeyEvent(display, ctrl, True, 0);
        XTestFakeKeyEvent(display, alt, True, 0);
        XSync(display, False);
        {
            std::lock_guard guard(lock);
            fired = false;
        }
        const Clock::time_point sent = Clock::now();
        XTestFakeKeyEvent(display, g, True, 0);
        XFlush(display);
        std::unique_lock guard(lock);
        if (fired_cv.wait_for(guard, std::chrono::seconds(2), [&] { return fired; })) {
            micros.push_back(std::chrono::duration<double, std::micro>(fired_at - sent).count());
        } else if (++missed > 10) {
            break;  // the server is not delivering: report what we have
        }
        guard.unlock();
        XTestFakeKeyEvent(display, g, False, 0);
        XTestFakeKeyEvent(display, alt, False, 0);
        XTestFakeKeyEvent(display, ctrl, False, 0);
        XSync(display, False);
    }
    listener->stop();
    if (micros.empty()) {
        std::printf("key event -> on_hotkey scheduled: no event arrived (budget 2000 us)\n");
        return 1;
    }
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    std::printf(
        "key event -> on_hotkey scheduled: median %.0f us, p99 %.0f us over %zu presses "
        "(budget 2000 us)\n",
        median, p99, micros.size());
    return 0;
}
