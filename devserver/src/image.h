#pragma once
// A small RGBA canvas with the few shapes the generated artwork needs, and a PNG encoder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Canvas {
  public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});
    int width() const { return width_; }
    int height() const { return height_; }

    void blend(int x, int y, Rgba c);
    void vertical_gradient(Rgba top, Rgba bottom);
    void fill_rect(double x, double y, double w, double h, Rgba c);
    void fill_rounded_rect(double x, double y, double w, double h, double radius, Rgba c);
    void fill_ellipse(double cx, double cy, double rx, double ry, Rgba c);
    void fill_polygon(const std::vector<std::pair<double, double>>& points, Rgba c);
    void line(double x0, double y0, double x1, double y1, double thickness, Rgba c);

    std::string png() const;

  private:
    int width_, height_;
    std::vector<uint8_t> pixels_;  // RGBA rows
};

}  // namespace devserver
