// Screen pixels and window opacity on Windows: windows in known colours read back through the
// screen's device context, and the opacity read from the window's own layered attributes.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "platform/screen_capture.h"
#include "platform/window_opacity.h"

namespace corvale {
namespace {

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A borderless top-most window filled with `rgb` (0xRRGGBB), painted before this returns.
class SolidWindow {
  public:
    SolidWindow(int x, int y, int w, int h, std::uint32_t rgb, DWORD ex_style = 0)
        : brush_(CreateSolidBrush(RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff))) {
        static int serial = 0;
        name_ = L"CorvaleSolid" + std::to_wstring(++serial);
        WNDCLASSW wc{};
        wc.lpfnWndProc = plain_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = brush_;
        wc.lpszClassName = name_.c_str();
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | ex_style, name_.c_str(), L"",
                                WS_POPUP, x, y, w, h, nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd_);
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ERASENOW);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        GdiFlush();
    }
    ~SolidWindow() {
        DestroyWindow(hwnd_);
        UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
        DeleteObject(brush_);
    }
    SolidWindow(const SolidWindow&) = delete;
    SolidWindow& operator=(const SolidWindow&) = delete;
    HWND hwnd() const { return hwnd_; }

  private:
    HBRUSH brush_;
    std::wstring name_;
    HWND hwnd_ = nullptr;
};

std::uint32_t rgb_at(const platform::ScreenPixels& p, int x, int y) {
    const std::uint8_t* px = p.data.get() + static_cast<std::size_t>(y) * p.stride + x * 4;
    return (std::uint32_t(px[2]) << 16) | (std::uint32_t(px[1]) << 8) | px[0];
}

TEST(ScreenCapture, PixelsOfPaintedWindowsComeBackInPlaceAsBgra) {
    SolidWindow red(101, 57, 40, 30, 0xff0000);
    SolidWindow blue(141, 57, 40, 30, 0x0080ff);
    struct Case {
        int px, py;
        std::uint32_t rgb;
    };
    std::string error;
    const auto pixels = platform::capture_screen_rect(101, 57, 80, 30, &error);
    ASSERT_TRUE(pixels) << error;
    EXPECT_EQ(pixels->width, 80);
    EXPECT_EQ(pixels->height, 30);
    ASSERT_GE(pixels->stride, 80u * 4);
    for (const Case c : {Case{0, 0, 0xff0000}, Case{39, 29, 0xff0000}, Case{40, 0, 0x0080ff},
                         Case{79, 29, 0x0080ff}})
        EXPECT_EQ(rgb_at(*pixels, c.px, c.py), c.rgb) << c.px << "," << c.py;
}

TEST(ScreenCapture, RectanglesOffTheScreenAreRefused) {
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    struct Case {
        int left, top, width, height;
    };
    for (const Case c :
         {Case{vx - 1, vy, 10, 10}, Case{vx, vy - 1, 10, 10}, Case{vx + vw - 5, vy, 10, 10},
          Case{vx, vy + vh - 1, 10, 2}, Case{vx, vy, 0, 10}}) {
        std::string error;
        EXPECT_FALSE(platform::capture_screen_rect(c.left, c.top, c.width, c.height, &error))
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
        EXPECT_FALSE(error.empty());
    }
}

TEST(WindowOpacity, ReadsTheLayeredAttributes) {
    SolidWindow window(10, 10, 50, 50, 0x000000);
    const auto handle = reinterpret_cast<std::uintptr_t>(window.hwnd());
    EXPECT_EQ(platform::read_window_opacity(handle), 1.0) << "not layered: opaque";
    SetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE,
                      GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) | WS_EX_LAYERED);
    struct Case {
        BYTE alpha;
        double opacity;
    };
    for (const Case c : {Case{229, 229 / 255.0}, Case{128, 128 / 255.0}, Case{255, 1.0}}) {
        ASSERT_TRUE(SetLayeredWindowAttributes(window.hwnd(), 0, c.alpha, LWA_ALPHA));
        const auto read = platform::read_window_opacity(handle);
        ASSERT_TRUE(read) << int(c.alpha);
        EXPECT_NEAR(*read, c.opacity, 1e-9) << int(c.alpha);
    }
    // A colour key alone leaves the window opaque.
    ASSERT_TRUE(SetLayeredWindowAttributes(window.hwnd(), RGB(1, 2, 3), 0, LWA_COLORKEY));
    EXPECT_EQ(platform::read_window_opacity(handle), 1.0);
    // What a desktop does on a display change: the layered style goes, the window is opaque.
    SetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE,
                      GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & ~WS_EX_LAYERED);
    EXPECT_EQ(platform::read_window_opacity(handle), 1.0);
}

TEST(WindowOpacity, UnknownWindowsCannotBeRead) {
    EXPECT_FALSE(platform::read_window_opacity(0));
    HWND gone;
    {
        SolidWindow window(10, 10, 20, 20, 0x000000);
        gone = window.hwnd();
    }
    EXPECT_FALSE(platform::read_window_opacity(reinterpret_cast<std::uintptr_t>(gone)));
}

}  // namespace
}  // namespace corvale
