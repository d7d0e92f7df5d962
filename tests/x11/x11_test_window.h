#pragma once
// Plain xcb for the X tests: a connection of the test's own, windows whose background the server
// paints itself (no drawing, no expose, nothing to wait for), and property access that does not
// go through the code under test.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace corvale::x11test {

class Display {
  public:
    Display() : c_(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(c_))
            screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return screen_ != nullptr; }
    xcb_connection_t* c() const { return c_; }
    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }
    xcb_window_t root() const { return screen_->root; }

    // An unmanaged window filled with `rgb` (0xRRGGBB), mapped and on screen when this returns.
    xcb_window_t solid_window(int x, int y, int w, int h, std::uint32_t rgb) {
        const xcb_window_t id = xcb_generate_id(c_);
        const std::uint32_t values[] = {rgb, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, screen_->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c_, id);
        sync();
        return id;
    }

    void destroy(xcb_window_t id) {
        xcb_destroy_window(c_, id);
        sync();
    }

    // A round trip: every request sent before it has been carried out by the server.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }

    void set_cardinal(xcb_window_t w, const char* name, std::uint32_t value) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), XCB_ATOM_CARDINAL, 32, 1,
                            &value);
        sync();
    }
    void set_string(xcb_window_t w, const char* name, const std::string& value) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(value.size()), value.data());
        sync();
    }
    void remove(xcb_window_t w, const char* name) {
        xcb_delete_property(c_, w, atom(name));
        sync();
    }
    // The CARDINAL value, absent when the window has no such property.
    std::optional<std::uint32_t> cardinal(xcb_window_t w, const char* name) {
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<std::uint32_t> value;
        if (r != nullptr && r->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(r) >= 4)
            std::memcpy(&value.emplace(), xcb_get_property_value(r), 4);
        std::free(r);
        return value;
    }

  private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
};

}  // namespace corvale::x11test
