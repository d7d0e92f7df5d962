// The active window's fullscreen and compositor-bypass properties, read over a connection of its
// own with every reply waited for with a deadline.

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fullscreen_state.h"
#include "platform/window_utils.h"
#include "platform/x11/xcb_reply.h"

namespace corvale::platform {

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
Reply<T> wait_reply(xcb_connection_t* c, unsigned int seq, Clock::time_point deadline) {
    xcb_flush(c);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, seq, &reply, &error)) {
            std::free(error);
            return Reply<T>(static_cast<T*>(reply));
        }
        if (xcb_connection_has_error(c))
            return {};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return {};
        pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
}

// The 32-bit items of a property, empty when it is missing.
std::vector<std::uint32_t> items(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                 xcb_atom_t type, Clock::time_point deadline) {
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, 64);
    auto reply = wait_reply<xcb_get_property_reply_t>(c, cookie.sequence, deadline);
    std::vector<std::uint32_t> out;
    if (!reply || reply->format != 32)
        return out;
    const int length = xcb_get_property_value_length(reply.get());
    out.resize(static_cast<std::size_t>(length) / 4);
    if (!out.empty())
        std::memcpy(out.data(), xcb_get_property_value(reply.get()), out.size() * 4);
    return out;
}

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

}  // namespace

bool is_foreground_exclusive_fullscreen() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WINDOW_QUERY_TIMEOUT_MS);
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, &screen_number));
    if (!c || xcb_connection_has_error(c.get()))
        return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < screen_number && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return false;
    const xcb_window_t root = it.data->root;

    constexpr const char* names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE",
                                     "_NET_WM_STATE_FULLSCREEN", "_NET_WM_BYPASS_COMPOSITOR"};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_intern_atom(c.get(), 1, static_cast<std::uint16_t>(std::strlen(names[i])),
                                     names[i]);
    xcb_atom_t atoms[4] = {};
    for (int i = 0; i < 4; ++i) {
        auto reply = wait_reply<xcb_intern_atom_reply_t>(c.get(), cookies[i].sequence, deadline);
        if (!reply || reply->atom == XCB_ATOM_NONE)
            return false;  // nobody on this server ever used it, so no window has it
        atoms[i] = reply->atom;
    }
    const std::vector<std::uint32_t> active =
        items(c.get(), root, atoms[0], XCB_ATOM_WINDOW, deadline);
    if (active.empty() || active[0] == 0)
        return false;
    const xcb_window_t window = active[0];
    const std::vector<std::uint32_t> state =
        items(c.get(), window, atoms[1], XCB_ATOM_ATOM, deadline);
    if (std::find(state.begin(), state.end(), atoms[2]) == state.end())
        return false;
    const std::vector<std::uint32_t> bypass =
        items(c.get(), window, atoms[3], XCB_ATOM_CARDINAL, deadline);
    return !bypass.empty() && bypass[0] == 1;
}

}  // namespace corvale::platform
