#include "platform/monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace corvale::platform {

namespace {

struct Monitor {
    int left, top, right, bottom;
    std::string name;
};

std::vector<Monitor> randr_monitors(Display* display, Window root) {
    std::vector<Monitor> out;
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base) ||
        !XRRQueryVersion(display, &major, &minor))
        return out;
    if (major > 1 || (major == 1 && minor >= 5)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; monitors != nullptr && i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            std::string name;
            if (m.name != None) {
                if (char* text = XGetAtomName(display, m.name)) {
                    name = text;
                    XFree(text);
                }
            }
            out.push_back({m.x, m.y, m.x + m.width, m.y + m.height, name});
        }
        if (monitors != nullptr)
            XRRFreeMonitors(monitors);
        if (!out.empty())
            return out;
    }
    // Older servers: every CRTC that shows something.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr)
        return out;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr)
            continue;
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0)
            out.push_back({crtc->x, crtc->y, crtc->x + static_cast<int>(crtc->width),
                           crtc->y + static_cast<int>(crtc->height),
                           "crtc-" + std::to_string(resources->crtcs[i])});
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return out;
}

long long distance_squared(const Monitor& m, int x, int y) {
    const long long dx = x < m.left ? m.left - x : (x >= m.right ? x - (m.right - 1) : 0);
    const long long dy = y < m.top ? m.top - y : (y >= m.bottom ? y - (m.bottom - 1) : 0);
    return dx * dx + dy * dy;
}

// The current desktop's _NET_WORKAREA entry (x, y, width, height), if the window manager sets it.
std::optional<Monitor> net_workarea(Display* display, Window root) {
    auto read_cardinals = [&](const char* name) -> std::vector<long> {
        std::vector<long> values;
        const Atom atom = XInternAtom(display, name, True);
        if (atom == None)
            return values;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        if (data != nullptr)
            XFree(data);
        return values;
    };
    const std::vector<long> areas = read_cardinals("_NET_WORKAREA");
    if (areas.size() < 4)
        return std::nullopt;
    size_t desktop = 0;
    const std::vector<long> current = read_cardinals("_NET_CURRENT_DESKTOP");
    if (!current.empty() && current[0] >= 0 &&
        static_cast<size_t>(current[0]) * 4 + 4 <= areas.size())
        desktop = static_cast<size_t>(current[0]);
    const long* a = &areas[desktop * 4];
    if (a[2] <= 0 || a[3] <= 0)
        return std::nullopt;
    return Monitor{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[0] + a[2]),
                   static_cast<int>(a[1] + a[3]), ""};
}

}  // namespace

std::optional<MonitorWorkArea> monitor_work_area_at(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return std::nullopt;
    // Xlib's error handler is process-wide (the keyboard listener's thread uses Xlib too), so it
    // is left alone: only requests that cannot fail on a live server are made here.
    const Window root = DefaultRootWindow(display);
    std::vector<Monitor> monitors = randr_monitors(display, root);
    if (monitors.empty()) {
        const int screen = DefaultScreen(display);
        monitors.push_back(
            {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), "screen"});
    }
    const Monitor* nearest = &monitors.front();
    long long best = LLONG_MAX;
    for (const Monitor& m : monitors) {
        const long long d = distance_squared(m, x, y);
        if (d < best) {
            best = d;
            nearest = &m;
        }
    }
    Monitor area = *nearest;
    // The desktop's work area spans all monitors; its part on this monitor is this monitor's.
    if (const auto work = net_workarea(display, root)) {
        const Monitor cut{std::max(area.left, work->left), std::max(area.top, work->top),
                          std::min(area.right, work->right), std::min(area.bottom, work->bottom),
                          area.name};
        if (cut.right > cut.left && cut.bottom > cut.top)
            area = cut;
    }
    XCloseDisplay(display);
    return MonitorWorkArea{area.left, area.top, area.right, area.bottom,
                           area.name.empty() ? "screen" : area.name};
}

}  // namespace corvale::platform
