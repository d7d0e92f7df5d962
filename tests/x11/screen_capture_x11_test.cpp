// Screen pixels read on a real X server: windows the server paints in known colours, grabbed
// through the platform layer. The suite runs once on a server with MIT-SHM and once without.

#include "platform/screen_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "x11_test_window.h"

namespace corvale {
namespace {

using x11test::Display;

std::uint32_t rgb_at(const platform::ScreenPixels& p, int x, int y) {
    const std::uint8_t* px = p.data.get() + static_cast<std::size_t>(y) * p.stride + x * 4;
    return (std::uint32_t(px[2]) << 16) | (std::uint32_t(px[1]) << 8) | px[0];
}

class ScreenCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "no X server";
        // A dark backdrop with two coloured blocks side by side at an odd place.
        windows.push_back(x.solid_window(0, 0, x.width(), x.height(), 0x101010));
        windows.push_back(x.solid_window(101, 57, 40, 30, 0xff0000));
        windows.push_back(x.solid_window(141, 57, 40, 30, 0x0080ff));
    }
    void TearDown() override {
        for (auto w : windows)
            x.destroy(w);
    }
    Display x;
    std::vector<xcb_window_t> windows;
};

TEST_F(ScreenCapture, PixelsComeBackInPlaceAsBgra) {
    struct Case {
        int left, top, width, height;
        int px, py;  // inside the grabbed rectangle
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {101, 57, 80, 30, 0, 0, 0xff0000},    // first pixel of the red block
        {101, 57, 80, 30, 39, 29, 0xff0000},  // its last
        {101, 57, 80, 30, 40, 0, 0x0080ff},   // the boundary, one column on
        {101, 57, 80, 30, 79, 29, 0x0080ff},  // last pixel of the rectangle
        {100, 56, 82, 32, 0, 0, 0x101010},    // one pixel outside the blocks
        {100, 56, 82, 32, 81, 31, 0x101010},
        {0, 0, x.width(), x.height(), 150, 70, 0x0080ff},  // the whole screen
    };
    for (const Case& c : cases) {
        std::string error;
        const auto pixels = platform::capture_screen_rect(c.left, c.top, c.width, c.height, &error);
        ASSERT_TRUE(pixels) << error;
        EXPECT_EQ(pixels->width, c.width);
        EXPECT_EQ(pixels->height, c.height);
        ASSERT_GE(pixels->stride, static_cast<std::size_t>(c.width) * 4);
        EXPECT_EQ(rgb_at(*pixels, c.px, c.py), c.rgb)
            << "rect " << c.left << "," << c.top << " " << c.width << "x" << c.height << " at "
            << c.px << "," << c.py;
    }
}

TEST_F(ScreenCapture, RectanglesOffTheScreenAreRefused) {
    struct Case {
        int left, top, width, height;
    };
    for (const Case c : {Case{-1, 0, 10, 10}, Case{0, -5, 10, 10}, Case{x.width() - 5, 0, 10, 10},
                         Case{0, x.height() - 1, 10, 2}, Case{0, 0, 0, 10}, Case{0, 0, 10, -1}}) {
        std::string error;
        EXPECT_FALSE(platform::capture_screen_rect(c.left, c.top, c.width, c.height, &error))
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(ScreenCapture, ThreadsGrabAtOnceEachOnItsOwnConnection) {
    std::vector<std::thread> threads;
    std::vector<std::uint32_t> seen(4, 0);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            const auto pixels = platform::capture_screen_rect(101, 57, 80, 30);
            seen[i] = pixels ? rgb_at(*pixels, 45, 10) : 0;
        });
    for (auto& t : threads)
        t.join();
    for (std::uint32_t rgb : seen)
        EXPECT_EQ(rgb, 0x0080ffu);
}

TEST(ScreenCaptureWithoutDisplay, FailsWithAReason) {
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved != nullptr ? saved : "";
    setenv("DISPLAY", ":4093", 1);  // nothing listens there
    std::string error;
    EXPECT_FALSE(platform::capture_screen_rect(0, 0, 10, 10, &error));
    EXPECT_EQ(error, "the display could not be opened");
    setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace corvale
