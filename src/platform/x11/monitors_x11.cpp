#include "platform/monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace corvale::platform {

namespace {

struct Monitor {
    int left, top, right, bottom;
    std::string name;
};

// Atom names never change on a server, so each monitor's name is asked for once.
using AtomNames = std::map<Atom, std::string>;

struct RandrVersion {
    bool present = false;
    bool monitors = false;  // 1.5: the server's own monitor list
};

std::vector<Monitor> randr_monitors(Display* display, Window root, RandrVersion randr,
                                    AtomNames& names) {
    std::vector<Monitor> out;
    if (!randr.present)
        return out;
    if (randr.monitors) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; monitors != nullptr && i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            std::string name;
            if (m.name != None) {
                auto known = names.find(m.name);
                if (known == names.end()) {
                    std::string text;
                    if (char* raw = XGetAtomName(display, m.name)) {
                        text = raw;
                        XFree(raw);
                    }
                    known = names.emplace(m.name, std::move(text)).first;
                }
                name = known->second;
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
std::optional<Monitor> net_workarea(Display* display, Window root, Atom workarea_atom,
                                    Atom desktop_atom) {
    auto read_cardinals = [&](Atom atom) -> std::vector<long> {
        std::vector<long> values;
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
    const std::vector<long> areas = read_cardinals(workarea_atom);
    if (areas.size() < 4)
        return std::nullopt;
    size_t desktop = 0;
    const std::vector<long> current = read_cardinals(desktop_atom);
    if (!current.empty() && current[0] >= 0 &&
        static_cast<size_t>(current[0]) * 4 + 4 <= areas.size())
        desktop = static_cast<size_t>(current[0]);
    const long* a = &areas[desktop * 4];
    if (a[2] <= 0 || a[3] <= 0)
        return std::nullopt;
    return Monitor{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[0] + a[2]),
                   static_cast<int>(a[1] + a[3]), ""};
}

// One connection for the life of the program: the launcher asks on every hover and redraw, and a
// new connection each time (its setup and the extension and atom queries) cost more than the
// drawing. The monitors and the work area are still read afresh on every call: a monitor a
// client defines comes with no event to say so.
class MonitorReader {
  public:
    std::optional<MonitorWorkArea> at(int x, int y) {
        std::lock_guard lock(mutex_);
        if (!open())
            return std::nullopt;
        std::vector<Monitor> monitors = randr_monitors(display_, root_, randr_, names_);
        if (monitors.empty()) {
            const int screen = DefaultScreen(display_);
            monitors.push_back(
                {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen), "screen"});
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
        if (const auto work = net_workarea(display_, root_, workarea_atom_, desktop_atom_)) {
            const Monitor cut{std::max(area.left, work->left), std::max(area.top, work->top),
                              std::min(area.right, work->right),
                              std::min(area.bottom, work->bottom), area.name};
            if (cut.right > cut.left && cut.bottom > cut.top)
                area = cut;
        }
        return MonitorWorkArea{area.left, area.top, area.right, area.bottom,
                               area.name.empty() ? "screen" : area.name};
    }

  private:
    bool open() {
        if (display_ != nullptr)
            return true;
        if (tried_)
            return false;
        tried_ = true;
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return false;
        root_ = DefaultRootWindow(display_);
        workarea_atom_ = XInternAtom(display_, "_NET_WORKAREA", False);
        desktop_atom_ = XInternAtom(display_, "_NET_CURRENT_DESKTOP", False);
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 0;
        randr_.present = XRRQueryExtension(display_, &event_base, &error_base) &&
                         XRRQueryVersion(display_, &major, &minor);
        randr_.monitors = randr_.present && (major > 1 || (major == 1 && minor >= 5));
        return true;
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
    bool tried_ = false;
    Window root_ = 0;
    Atom workarea_atom_ = None;
    Atom desktop_atom_ = None;
    RandrVersion randr_;
    AtomNames names_;
};

}  // namespace

std::optional<MonitorWorkArea> monitor_work_area_at(int x, int y) {
    // Xlib's error handler is process-wide (the keyboard listener's thread uses Xlib too), so it
    // is left alone: only requests that cannot fail on a live server are made here.
    static MonitorReader reader;
    return reader.at(x, y);
}

}  // namespace corvale::platform
