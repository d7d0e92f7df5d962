#include "platform/desktop_compositing.h"

#include <xcb/xcb.h>

#include <string>

#include "platform/x11/xcb_reply.h"

namespace corvale::platform {

bool desktop_composites() {
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen_number);
    bool owned = false;
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (atom && atom->atom != XCB_NONE) {
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
        owned = owner && owner->owner != XCB_NONE;
    }
    xcb_disconnect(c);
    return owned;
}

}  // namespace corvale::platform
