// A window's opacity on X11: the CARDINAL _NET_WM_WINDOW_OPACITY on the client window, which
// compositors read (0xffffffff is opaque; no property is opaque too). Read over a connection of
// our own, so the answer is the server's, not a toolkit's cache.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/window_opacity.h"
#include "platform/x11/xcb_reply.h"

namespace corvale::platform {

std::optional<double> read_window_opacity(std::uintptr_t window) {
    if (window == 0 || window > 0xffffffffu)
        return std::nullopt;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owned(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return std::nullopt;
    constexpr char name[] = "_NET_WM_WINDOW_OPACITY";
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (!atom)
        return std::nullopt;
    xcb_generic_error_t* raw_error = nullptr;
    Reply<xcb_get_property_reply_t> value(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, static_cast<xcb_window_t>(window), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 1),
                               &raw_error));
    Reply<xcb_generic_error_t> error(raw_error);
    if (error || !value)
        return std::nullopt;  // BadWindow: gone, or never a window of this display
    if (value->type == XCB_NONE)
        return 1.0;
    if (value->type != XCB_ATOM_CARDINAL || value->format != 32 ||
        xcb_get_property_value_length(value.get()) < 4)
        return std::nullopt;
    std::uint32_t raw = 0;
    std::memcpy(&raw, xcb_get_property_value(value.get()), sizeof raw);
    return raw / double(0xffffffffu);
}

}  // namespace corvale::platform
