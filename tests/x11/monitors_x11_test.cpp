// The work area of the nearest RandR monitor, cut by the window manager's _NET_WORKAREA.

#include "platform/monitors.h"

#include <gtest/gtest.h>

#include <vector>

#include "x11_test_window.h"

// Xlib's macros (None, Bool, Status) last: gtest's own names must not meet them.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

namespace corvale {
namespace {

struct Rect {
    int left, top, right, bottom;
};

Rect rect_of(const platform::MonitorWorkArea& a) {
    return {a.left, a.top, a.right, a.bottom};
}

void expect_rect(const std::optional<platform::MonitorWorkArea>& got, Rect want, const char* what) {
    ASSERT_TRUE(got.has_value()) << what;
    const Rect r = rect_of(*got);
    EXPECT_EQ(r.left, want.left) << what;
    EXPECT_EQ(r.top, want.top) << what;
    EXPECT_EQ(r.right, want.right) << what;
    EXPECT_EQ(r.bottom, want.bottom) << what;
}

void set_cardinals(x11test::Display& x, const char* name, const std::vector<std::uint32_t>& v) {
    xcb_change_property(x.c(), XCB_PROP_MODE_REPLACE, x.root(), x.atom(name), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(v.size()), v.data());
    x.sync();
}

// Two monitors side by side on the one screen, removed again at the end of the test.
class SplitMonitors {
  public:
    explicit SplitMonitors(int width, int height) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr)
            return;
        int major = 0;
        int minor = 0;
        if (!XRRQueryVersion(display_, &major, &minor) || (major == 1 && minor < 5))
            return;
        const Window root = DefaultRootWindow(display_);
        for (const auto& [name, x] :
             {std::pair{"CORVALE-L", 0}, std::pair{"CORVALE-R", width / 2}}) {
            XRRMonitorInfo* m = XRRAllocateMonitor(display_, 0);
            m->name = XInternAtom(display_, name, False);
            m->x = x;
            m->y = 0;
            m->width = width / 2;
            m->height = height;
            m->mwidth = 100;
            m->mheight = 100;
            XRRSetMonitor(display_, root, m);
            names_.push_back(m->name);
            XFree(m);
        }
        XSync(display_, False);
        int count = 0;
        XRRMonitorInfo* all = XRRGetMonitors(display_, root, True, &count);
        ok_ = count >= 2;
        XRRFreeMonitors(all);
    }
    ~SplitMonitors() {
        if (display_ == nullptr)
            return;
        for (Atom name : names_)
            XRRDeleteMonitor(display_, DefaultRootWindow(display_), name);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    bool ok() const { return ok_; }

  private:
    ::Display* display_;
    std::vector<Atom> names_;
    bool ok_ = false;
};

TEST(MonitorWorkAreaX11, WorkareaOfTheCurrentDesktopCutToTheNearestMonitor) {
    x11test::Display x;
    ASSERT_TRUE(x.ok()) << "no X server";
    const int w = x.width();
    const int h = x.height();

    // No window manager property: the whole monitor.
    x.remove(x.root(), "_NET_WORKAREA");
    expect_rect(platform::monitor_work_area_at(10, 10), {0, 0, w, h}, "no _NET_WORKAREA");

    // Two desktops; the second is current and has a 30 px panel at the top.
    set_cardinals(x, "_NET_WORKAREA",
                  {0, 0, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h - 40), 0, 30,
                   static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h - 30)});
    set_cardinals(x, "_NET_CURRENT_DESKTOP", {1});
    expect_rect(platform::monitor_work_area_at(10, 10), {0, 30, w, h}, "second desktop");
    set_cardinals(x, "_NET_CURRENT_DESKTOP", {0});
    expect_rect(platform::monitor_work_area_at(10, 10), {0, 0, w, h - 40}, "first desktop");
    // A current desktop without an entry falls back to the first entry.
    set_cardinals(x, "_NET_CURRENT_DESKTOP", {7});
    expect_rect(platform::monitor_work_area_at(10, 10), {0, 0, w, h - 40}, "unknown desktop");

    {
        SplitMonitors split(w, h);
        if (!split.ok())
            GTEST_SKIP() << "the server cannot define monitors";
        const auto right = platform::monitor_work_area_at(w - 10, 100);
        expect_rect(right, {w / 2, 0, w, h - 40}, "right monitor");
        EXPECT_EQ(right->monitor_id, "CORVALE-R");
        // Off every screen: the nearest monitor.
        const auto far_left = platform::monitor_work_area_at(-5000, 5000);
        expect_rect(far_left, {0, 0, w / 2, h - 40}, "far left");
        EXPECT_EQ(far_left->monitor_id, "CORVALE-L");
        // A work area that misses the monitor altogether leaves the monitor whole.
        set_cardinals(x, "_NET_WORKAREA", {0, 0, static_cast<std::uint32_t>(w / 4), 100});
        expect_rect(platform::monitor_work_area_at(w - 10, 100), {w / 2, 0, w, h},
                    "work area elsewhere");
    }
    x.remove(x.root(), "_NET_WORKAREA");
    x.remove(x.root(), "_NET_CURRENT_DESKTOP");
}

}  // namespace
}  // namespace corvale
