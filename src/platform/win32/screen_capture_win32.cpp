// Screen pixels on Windows: BitBlt from the screen's device context into a top-down 32-bit DIB
// section, whose rows are the B, G, R, unused layout callers get. CAPTUREBLT includes layered
// windows, which is what the player sees.

#include <windows.h>

#include "platform/screen_capture.h"

namespace corvale::platform {

namespace {

std::optional<ScreenPixels> fail(std::string* error, const char* reason) {
    if (error != nullptr)
        *error = reason;
    return std::nullopt;
}

}  // namespace

std::optional<ScreenPixels> capture_screen_rect(int left, int top, int width, int height,
                                                std::string* error) {
    if (width <= 0 || height <= 0)
        return fail(error, "the rectangle is empty");
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (left < vx || top < vy || left + width > vx + vw || top + height > vy + vh)
        return fail(error, "the rectangle lies outside the screen");
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return fail(error, "the display could not be opened");
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = memory != nullptr
                      ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                      : nullptr;
    bool copied = false;
    if (dib != nullptr && bits != nullptr) {
        HGDIOBJ previous = SelectObject(memory, dib);
        copied = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT) != 0;
        GdiFlush();
        SelectObject(memory, previous);
    }
    if (memory != nullptr)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) {
        if (dib != nullptr)
            DeleteObject(dib);
        return fail(error, "the screen could not be read");
    }
    std::shared_ptr<const std::uint8_t> data(static_cast<const std::uint8_t*>(bits),
                                             [dib](const std::uint8_t*) { DeleteObject(dib); });
    return ScreenPixels{width, height, static_cast<std::size_t>(width) * 4, std::move(data)};
}

}  // namespace corvale::platform
