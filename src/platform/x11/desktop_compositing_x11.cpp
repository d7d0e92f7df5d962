#include "platform/desktop_compositing.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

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
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (atom != nullptr && atom->atom != XCB_NONE) {
        auto* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = owner != nullptr && owner->owner != XCB_NONE;
        std::free(owner);
    }
    std::free(atom);
    xcb_disconnect(c);
    return owned;
}

}  // namespace corvale::platform
