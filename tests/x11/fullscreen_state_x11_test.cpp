/*
 * Checks when a window counts as exclusive fullscreen by writing the window properties on the
 * test's own connection and then asking the platform layer. One window covers the screen
 * throughout, and each case rewrites the same properties on it and on the root, so a case must
 * replace or remove whatever the one before it left.
 */
#include <gtest/gtest.h>

#include "platform/fullscreen_state.h"
#include "x11_test_window.h"

namespace corvale {
namespace {

// The window manager's part played by hand: the root names the active window, and the window
// carries the state and bypass properties a game sets.
TEST(FullscreenStateX11Test, FullscreenWithCompositorBypassIsExclusive) {
    x11test::Display d;
    ASSERT_TRUE(d.ok());
    const xcb_window_t game = d.solid_window(0, 0, d.width(), d.height(), 0x223344);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(d.c())).data->root;
    // The length is counted in 32-bit items, not bytes. The sync makes the server apply the change
    // before the platform layer looks.
    auto set_atoms = [&](xcb_window_t w, const char* name, xcb_atom_t type,
                         std::vector<xcb_atom_t> values) {
        xcb_change_property(d.c(), XCB_PROP_MODE_REPLACE, w, d.atom(name), type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
        d.sync();
    };
    const xcb_atom_t fullscreen = d.atom("_NET_WM_STATE_FULLSCREEN");
    const xcb_atom_t above = d.atom("_NET_WM_STATE_ABOVE");

    struct Case {
        const char* name;
        bool active;
        std::vector<xcb_atom_t> state;
        std::optional<std::uint32_t> bypass;
        bool want;
    };
    // The first row meets all three conditions; each later row breaks just one, so a wrong answer
    // points to the condition at fault.
    const Case cases[] = {
        {"fullscreen, bypass 1", true, {above, fullscreen}, 1u, true},
        {"fullscreen, bypass 2 (keep composited)", true, {fullscreen}, 2u, false},
        {"fullscreen, no bypass", true, {fullscreen}, std::nullopt, false},
        {"bypass 1, not fullscreen", true, {above}, 1u, false},
        {"not the active window", false, {fullscreen}, 1u, false},
    };
    for (const Case& c : cases) {
        // Naming the root stands for a game that is not in front while its own properties stay
        // set.
        set_atoms(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {c.active ? game : root});
        set_atoms(game, "_NET_WM_STATE", XCB_ATOM_ATOM, c.state);
        if (c.bypass)
            d.set_cardinal(game, "_NET_WM_BYPASS_COMPOSITOR", *c.bypass);
        else
            d.remove(game, "_NET_WM_BYPASS_COMPOSITOR");
        EXPECT_EQ(platform::is_foreground_exclusive_fullscreen(), c.want) << c.name;
    }
    d.destroy(game);
    EXPECT_FALSE(platform::is_foreground_exclusive_fullscreen()) << "the window went away";
}

}  // namespace
}  // namespace corvale
