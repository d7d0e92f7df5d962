// Helpers for the panel's end-to-end test on a private X desktop:
//   panel_e2e_tool backdrop RRGGBB X Y W H   a plain coloured window beneath everything
//   panel_e2e_tool pixel X Y                 prints the screen's colour there as RRGGBB
//   panel_e2e_tool shot FILE.ppm             saves the whole screen (test artefact)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

unsigned long pixel_of(XImage* image, int x, int y) {
    return XGetPixel(image, x, y) & 0xFFFFFF;
}

int backdrop(Display* d, const char* colour, int x, int y, int w, int h) {
    const unsigned long rgb = std::strtoul(colour, nullptr, 16);
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = rgb;
    const Window win =
        XCreateWindow(d, RootWindow(d, screen), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XStoreName(d, win, "panel-backdrop");
    XMapWindow(d, win);
    XLowerWindow(d, win);
    XFlush(d);
    std::printf("backdrop 0x%lx\n", win);
    std::fflush(stdout);
    for (;;)
        pause();
}

int pixel(Display* d, int x, int y) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 1;
    std::printf("%06lX\n", pixel_of(image, 0, 0));
    XDestroyImage(image);
    return 0;
}

int shot(Display* d, const char* file) {
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen);
    const int h = DisplayHeight(d, screen);
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 1;
    std::FILE* f = std::fopen(file, "wb");
    if (f == nullptr)
        return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = pixel_of(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                          static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    std::fclose(f);
    XDestroyImage(image);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return 1;
    const std::string cmd = argv[1];
    if (cmd == "backdrop" && argc == 7)
        return backdrop(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                        std::atoi(argv[6]));
    if (cmd == "pixel" && argc == 4)
        return pixel(d, std::atoi(argv[2]), std::atoi(argv[3]));
    if (cmd == "shot" && argc == 3)
        return shot(d, argv[2]);
    return 2;
}
