// Screen pixels on X11: GetImage of the root window over a connection of our own, through MIT-SHM
// when the server offers it to us (a local server that accepts the segment), else the plain
// request. Both hand back the server's buffer without another copy.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "platform/screen_capture.h"
#include "platform/x11/xcb_reply.h"

namespace corvale::platform {

namespace {

struct Connection {
    xcb_connection_t* c = nullptr;
    Connection() : c(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

std::optional<ScreenPixels> fail(std::string* error, const char* reason) {
    if (error != nullptr)
        *error = reason;
    return std::nullopt;
}

// True when the root's pixels arrive as the layout callers get: 32 bits per pixel, least
// significant byte first, 8 bits each of red, green and blue in 0x00RRGGBB.
bool root_is_bgrx(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool bpp32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth)
            bpp32 = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!bpp32)
        return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                       v.data->blue_mask == 0xff;
    return false;
}

// The segment stays mapped for as long as the pixels are held; the server's side is detached
// as soon as it has written.
struct SharedSegment {
    void* address = nullptr;
    ~SharedSegment() {
        if (address != nullptr)
            shmdt(address);
    }
};

std::shared_ptr<const std::uint8_t> grab_shared(xcb_connection_t* c, xcb_window_t root, int x,
                                                int y, int w, int h, std::size_t size) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (ext == nullptr || !ext->present)
        return nullptr;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    auto segment = std::make_shared<SharedSegment>();
    void* address = shmat(id, nullptr, SHM_RDONLY);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    segment->address = address;
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    // A remote server, or one that may not touch our memory, refuses the attach.
    Reply<xcb_generic_error_t> refused(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
    // Marked for removal once attached: the segment goes away with the last detach, even if we
    // are killed.
    shmctl(id, IPC_RMID, nullptr);
    if (refused)
        return nullptr;
    xcb_generic_error_t* raw_error = nullptr;
    Reply<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
        &raw_error));
    Reply<xcb_generic_error_t> error(raw_error);
    xcb_shm_detach(c, seg);
    xcb_flush(c);
    if (!image || error || image->size < size)
        return nullptr;
    return std::shared_ptr<const std::uint8_t>(segment, static_cast<const std::uint8_t*>(address));
}

std::shared_ptr<const std::uint8_t> grab_plain(xcb_connection_t* c, xcb_window_t root, int x, int y,
                                               int w, int h, std::size_t size) {
    xcb_generic_error_t* raw_error = nullptr;
    std::shared_ptr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(h), ~0u),
            &raw_error),
        FreeReply{});
    Reply<xcb_generic_error_t> error(raw_error);
    if (!image || error || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < size)
        return nullptr;
    return std::shared_ptr<const std::uint8_t>(image, xcb_get_image_data(image.get()));
}

}  // namespace

std::optional<ScreenPixels> capture_screen_rect(int left, int top, int width, int height,
                                                std::string* error) {
    if (width <= 0 || height <= 0)
        return fail(error, "the rectangle is empty");
    Connection conn;
    if (xcb_connection_has_error(conn.c))
        return fail(error, "the display could not be opened");
    const xcb_setup_t* setup = xcb_get_setup(conn.c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (screen == nullptr)
        return fail(error, "the display has no screen");
    // GetImage of anything beyond the root is an error; say so plainly instead.
    if (left < 0 || top < 0 || left + width > screen->width_in_pixels ||
        top + height > screen->height_in_pixels)
        return fail(error, "the rectangle lies outside the screen");
    if (!root_is_bgrx(setup, screen))
        return fail(error, "the screen's pixel format is not supported");
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t size = stride * static_cast<std::size_t>(height);
    std::shared_ptr<const std::uint8_t> data =
        grab_shared(conn.c, screen->root, left, top, width, height, size);
    if (!data)
        data = grab_plain(conn.c, screen->root, left, top, width, height, size);
    if (!data)
        return fail(error, "the screen could not be read");
    return ScreenPixels{width, height, stride, std::move(data)};
}

}  // namespace corvale::platform
