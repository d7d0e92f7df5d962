/*
 * Draws line icons by name from a table of small drawing functions. Each function gives
 * coordinates on an 18-unit grid to IconPainter, which maps them to a 72-pixel canvas with one
 * shared stroke; the canvas is then reduced to the requested size. The pixmap entry point adds a
 * cache over that path, keyed by kind, colour and size.
 */
#include "ui/components/focused_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "ui/components/focused_tokens.h"
#include "ui/components/qimage_resample.h"

namespace corvale {

namespace {

// 18 units of 4 pixels each, so an icon that stays between 0 and 18 fits the canvas.
constexpr int kCanvas = 72;
constexpr int kGrid = 4;
// max(1, round(1.45 x 4))
constexpr int kStroke = 6;

// Snaps to whole canvas pixels: 12.8 units is 51.2 and becomes 51.
double px(double units) {
    return std::nearbyint(units * kGrid);
}

// Grid point to the centre of its canvas pixel.
QPointF pt(double x, double y) {
    return {px(x) + 0.5, px(y) + 0.5};
}

// A box's outline stroke lies inside the box, so the path runs half a stroke in from its edge.
QRectF stroke_box(double x0, double y0, double x1, double y1) {
    const double h = kStroke / 2.0;
    // The far edge counts its last pixel as inside, hence the + 1. From 2.5 to 15.5 units, the
    // path runs from 13 to 60 and the 6-pixel stroke covers 10 to 63.
    return QRectF(QPointF(px(x0) + h, px(y0) + h), QPointF(px(x1) + 1 - h, px(y1) + 1 - h));
}

class IconPainter {
  public:
    IconPainter(QImage& canvas, const QColor& colour) : p_(&canvas), colour_(colour) {
        p_.setRenderHint(QPainter::Antialiasing);
        // Flat caps end a line exactly at its points, and round joins soften the corners of
        // polylines and closed shapes.
        p_.setPen(QPen(colour, kStroke, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p_.setBrush(Qt::NoBrush);
    }

    void rounded_box(double x0, double y0, double x1, double y1, double radius) {
        // The path runs half a stroke inside the box, so its radius shrinks by 3 to keep the outer
        // curve. A radius of 2 units gives 8 - 3 = 5, and 0.8 gives 0, a square path corner.
        const double r = std::max(0.0, px(radius) - kStroke / 2.0);
        p_.drawRoundedRect(stroke_box(x0, y0, x1, y1), r, r);
    }
    void ellipse(double x0, double y0, double x1, double y1) {
        p_.drawEllipse(stroke_box(x0, y0, x1, y1));
    }
    // Degrees clockwise from 3 o'clock; Qt counts counter-clockwise in sixteenths.
    void arc(double x0, double y0, double x1, double y1, double start, double end) {
        // Negating both values turns the clockwise angles into Qt's direction. From 210 to 560,
        // the start is -3360 and the span -5600, a sweep of 350 degrees.
        p_.drawArc(stroke_box(x0, y0, x1, y1), int(std::lround(-start * 16)),
                   int(std::lround(-(end - start) * 16)));
    }
    void line(double x0, double y0, double x1, double y1) { p_.drawLine(pt(x0, y0), pt(x1, y1)); }
    void polyline(std::initializer_list<std::pair<double, double>> points) {
        QPolygonF poly;
        for (const auto& [x, y] : points)
            poly << pt(x, y);
        p_.drawPolyline(poly);
    }
    // A polyline whose last point is its first: drawn closed so its corner is joined too.
    void closed(std::initializer_list<std::pair<double, double>> points) {
        QPolygonF poly;
        for (const auto& [x, y] : points)
            poly << pt(x, y);
        // drawPolygon closes the shape by itself, so the repeated point would only add a
        // zero-length side.
        if (poly.size() > 1 && poly.front() == poly.back())
            poly.removeLast();
        p_.drawPolygon(poly);
    }
    void dot(double x, double y) {
        // The dot needs a fill and no pen; save and restore bring the shared stroke back for
        // whatever is drawn next.
        p_.save();
        p_.setPen(Qt::NoPen);
        p_.setBrush(colour_);
        p_.drawEllipse(pt(x, y), kStroke / 2.0, kStroke / 2.0);
        p_.restore();
    }

  private:
    QPainter p_;
    QColor colour_;
};

using Drawer = void (*)(IconPainter&);

// Captureless lambdas convert to the plain function pointer, so the table needs no allocation.
struct Kind {
    std::string_view name;
    Drawer draw;
};

const Kind kKinds[] = {
    {"chat",
     [](IconPainter& d) {
         d.rounded_box(2.5, 3, 15.5, 12.8, 2);
         // The tail begins and ends on the box's lower edge at 12.8, which closes it.
         d.polyline({{6.2, 12.8}, {4.1, 15.7}, {4.1, 12.8}});
     }},
    {"codex",
     [](IconPainter& d) {
         d.rounded_box(3, 2.5, 15, 15.5, 1);
         d.line(6, 6, 12, 6);
         d.line(6, 9, 12, 9);
     }},
    {"builds",
     [](IconPainter& d) {
         d.closed({{9, 2}, {15, 8}, {9, 16}, {3, 8}, {9, 2}});
         d.line(6, 8, 12, 8);
     }},
    {"squad",
     [](IconPainter& d) {
         d.ellipse(3, 2.5, 9, 8.5);
         d.ellipse(11, 4.5, 15.5, 9);
         d.polyline({{1.5, 16}, {2.5, 12}, {6, 10.5}, {9.5, 12}, {10.5, 16}});
         d.polyline({{11, 11}, {14, 11.5}, {16.5, 15}});
     }},
    {"history",
     [](IconPainter& d) {
         d.polyline({{3.2, 6}, {3.2, 2.7}, {6.5, 2.7}});
         // The 10-degree gap lies at the left, where the arrow head's stroke begins.
         d.arc(2, 2, 16, 16, 210, 560);
         d.polyline({{9, 5}, {9, 9}, {12, 11}});
     }},
    {"bookmarks",
     [](IconPainter& d) {
         d.closed({{9, 2},
                   {11, 6.3},
                   {15.8, 7},
                   {12.3, 10.3},
                   {13.4, 15.2},
                   {9, 12.8},
                   {4.6, 15.2},
                   {5.7, 10.3},
                   {2.2, 7},
                   {7, 6.3},
                   {9, 2}});
     }},
    {"help",
     [](IconPainter& d) {
         d.ellipse(2.5, 2.5, 15.5, 15.5);
         // Sweeps 300 degrees clockwise and ends at 505 - 360 = 145, leaving the left side open.
         d.arc(5.5, 4.5, 12.5, 11, 205, 505);
         // The box is 7 canvas pixels wide, barely more than the stroke, so the outline fills it
         // into a dot.
         d.ellipse(8.35, 12.7, 9.65, 14);
     }},
    {"ticket",
     [](IconPainter& d) {
         d.rounded_box(2, 3.5, 16, 14.5, 1);
         d.polyline({{2.5, 4}, {9, 9.5}, {15.5, 4}});
     }},
    {"chevron_left",
     [](IconPainter& d) {
         d.polyline({{11.5, 3.5}, {6, 9}, {11.5, 14.5}});
     }},
    {"chevron_right",
     [](IconPainter& d) {
         d.polyline({{6.5, 3.5}, {12, 9}, {6.5, 14.5}});
     }},
    {"settings",
     [](IconPainter& d) {
         d.ellipse(5.2, 5.2, 12.8, 12.8);
         d.ellipse(7.7, 7.7, 10.3, 10.3);
         // The ticks come in pairs mirrored through the centre (9, 9): 1.8 pairs with 16.2 and 3.7
         // with 14.3. Move both of a pair to keep the wheel even.
         d.line(9, 1.8, 9, 4.2);
         d.line(9, 13.8, 9, 16.2);
         d.line(1.8, 9, 4.2, 9);
         d.line(13.8, 9, 16.2, 9);
         d.line(3.7, 3.7, 5.4, 5.4);
         d.line(12.6, 12.6, 14.3, 14.3);
         d.line(14.3, 3.7, 12.6, 5.4);
         d.line(5.4, 12.6, 3.7, 14.3);
     }},
    {"expand",
     [](IconPainter& d) {
         d.polyline({{7, 3}, {3, 3}, {3, 7}});
         d.polyline({{11, 15}, {15, 15}, {15, 11}});
         d.line(3, 3, 7.2, 7.2);
         d.line(15, 15, 10.8, 10.8);
     }},
    {"resize",
     [](IconPainter& d) {
         d.line(7, 15, 15, 7);
         d.line(11, 15, 15, 11);
         d.dot(15, 15);
     }},
    {"screen",
     [](IconPainter& d) {
         d.rounded_box(2.5, 3.5, 15.5, 12.7, 1.5);
         d.line(6.4, 15, 11.6, 15);
         d.line(9, 12.7, 9, 15);
     }},
    {"send",
     [](IconPainter& d) {
         d.closed({{3, 3}, {15, 9}, {3, 15}, {5.5, 9}, {3, 3}});
         d.line(5.5, 9, 15, 9);
     }},
    // Rating an answer: a fist with its thumb up, and the same turned over.
    {"thumb_up",
     [](IconPainter& d) {
         d.rounded_box(2.5, 8, 5.5, 15.5, 0.8);
         d.closed({{5.5, 8},
                   {8.5, 3},
                   {9.8, 2.8},
                   {10.6, 3.8},
                   {10, 8},
                   {14.5, 8},
                   {15.5, 9.2},
                   {14.3, 14.6},
                   {13, 15.5},
                   {5.5, 15.5},
                   {5.5, 8}});
     }},
    {"thumb_down",
     [](IconPainter& d) {
         // Every y here is 18 minus its counterpart in thumb_up, such as 8 to 10 and 14.6 to 3.4,
         // so a change to one shape must be mirrored in the other.
         d.rounded_box(2.5, 2.5, 5.5, 10, 0.8);
         d.closed({{5.5, 10},
                   {8.5, 15},
                   {9.8, 15.2},
                   {10.6, 14.2},
                   {10, 10},
                   {14.5, 10},
                   {15.5, 8.8},
                   {14.3, 3.4},
                   {13, 2.5},
                   {5.5, 2.5},
                   {5.5, 10}});
     }},
    {"microphone",
     [](IconPainter& d) {
         d.rounded_box(6.5, 2, 11.5, 10.5, 2.5);
         d.polyline({{4, 8}, {4, 10}, {5.5, 13}, {9, 14}, {12.5, 13}, {14, 10}, {14, 8}});
         d.line(9, 14, 9, 16);
         d.line(6.5, 16, 11.5, 16);
     }},
};

// The result points into the static table and stays valid; null means the name is unknown. The
// match is exact, including case.
const Kind* find_kind(std::string_view name) {
    for (const Kind& k : kKinds) {
        if (k.name == name)
            return &k;
    }
    return nullptr;
}

}  // namespace

const std::vector<std::string_view>& focused_icon_kinds() {
    // Built once on the first call, in table order. The views refer to string literals, so they
    // stay valid.
    static const std::vector<std::string_view> kinds = [] {
        std::vector<std::string_view> out;
        for (const Kind& k : kKinds)
            out.push_back(k.name);
        return out;
    }();
    return kinds;
}

QImage render_focused_icon(std::string_view kind, const QColor& colour, int size) {
    const Kind* found = find_kind(kind);
    // An unknown name throws before anything is drawn, and focused_nav_icon passes the exception
    // on without caching an entry.
    if (found == nullptr)
        throw std::invalid_argument("Unknown Focused navigation icon: " + std::string(kind));
    QImage canvas(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read for the reduction.
        IconPainter painter(canvas, colour);
        found->draw(painter);
    }
    return resize_lanczos(canvas, size, size);
}

QPixmap focused_nav_icon(std::string_view kind, std::string_view colour, int size) {
    // Entries are never evicted, so memory grows with each distinct kind, colour and size. There
    // is no lock, and QPixmap belongs to the GUI thread, so call it from there.
    static QHash<QString, QPixmap> cache;
    // A key looks like chat|#FFFFFF|18. The colour is compared as text, so two spellings of one
    // colour take two entries.
    QString key = qstr(kind);
    key += QLatin1Char('|');
    key += qstr(colour);
    key += QLatin1Char('|');
    key += QString::number(size);
    const auto hit = cache.constFind(key);
    if (hit != cache.constEnd())
        return *hit;
    const QPixmap icon = QPixmap::fromImage(render_focused_icon(kind, qcolor(colour), size));
    cache.insert(key, icon);
    return icon;
}

}  // namespace corvale
