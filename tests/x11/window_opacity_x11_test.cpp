// A window's opacity as the X server holds it, whatever any toolkit believes.

#include "platform/window_opacity.h"

#include <gtest/gtest.h>

#include "x11_test_window.h"

namespace corvale {
namespace {

constexpr const char* OPACITY = "_NET_WM_WINDOW_OPACITY";

TEST(WindowOpacity, ReadsTheWindowsOwnProperty) {
    x11test::Display x;
    ASSERT_TRUE(x.ok()) << "no X server";
    const xcb_window_t w = x.solid_window(0, 0, 20, 20, 0x000000);
    const auto handle = static_cast<std::uintptr_t>(w);
    // No property: drawn opaque.
    EXPECT_EQ(platform::read_window_opacity(handle), 1.0);
    struct Case {
        std::uint32_t raw;
        double opacity;
    };
    for (const Case c :
         {Case{0xffffffffu, 1.0}, Case{0x7fffffffu, 0.5}, Case{0u, 0.0}, Case{3865470566u, 0.9}}) {
        x.set_cardinal(w, OPACITY, c.raw);
        const auto read = platform::read_window_opacity(handle);
        ASSERT_TRUE(read) << c.raw;
        EXPECT_NEAR(*read, c.opacity, 1e-6) << c.raw;
    }
    x.remove(w, OPACITY);
    EXPECT_EQ(platform::read_window_opacity(handle), 1.0);
    // A property of the wrong type is not an opacity.
    x.set_string(w, OPACITY, "0.5");
    EXPECT_FALSE(platform::read_window_opacity(handle));
    x.destroy(w);
    EXPECT_FALSE(platform::read_window_opacity(handle));
    EXPECT_FALSE(platform::read_window_opacity(0));
}

}  // namespace
}  // namespace corvale
