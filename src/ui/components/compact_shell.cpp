/*
 * Renders a rounded panel into one image and shows it as a widget background, with a separate
 * stack of named pages. The raster is drawn large, given its corner coverage, reduced, cut to a
 * hard silhouette and then topped with the accent bar. CompactShell caches that raster and
 * compares size, scale, resize mode and accent before each paint, so setters only need to store a
 * value and ask for an update.
 */
#include "ui/components/compact_shell.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/imaging/lanczos.h"
#include "ui/components/focused_gradients.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

// With the default rounding mode, ties go to the even neighbour: 22.5 gives 22 and 1.5 gives 2.
int round_half_even(double v) {
    return int(std::nearbyint(v));
}

QPainterPath rounded(double x, double y, double w, double h, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Coverage of the full rounded rectangle, written into the alpha bytes of `surface` for the
// rows where it is not simply full: the bands that hold the corners.
void apply_silhouette(QImage& surface, double radius) {
    const int w = surface.width();
    const int h = surface.height();
    // The corners end after radius rows; two more rows leave room for antialiasing. At scale 1,
    // supersampled, the radius is 48 and the band 50 rows.
    const int band = std::min(h, int(std::ceil(radius)) + 2);
    const QPainterPath shape = rounded(0, 0, w, h, radius);
    auto write_band = [&](int top, int rows) {
        QImage mask(w, rows, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            // Shifts the full shape so that row top of the surface lands on row 0 of the small
            // mask.
            p.translate(0, -top);
            p.fillPath(shape, QColor(0, 0, 0, 255));
        }
        for (int y = 0; y < rows; ++y) {
            const uchar* m = mask.constScanLine(y);
            uchar* s = surface.scanLine(top + y);
            for (int x = 0; x < w; ++x)
                s[std::size_t(x) * 4 + 3] = m[x];
        }
    };
    write_band(0, band);
    // A 300-row surface with a 50-row band gets a second band from row 250. At 80 rows the two
    // would overlap, so the other branch covers rows 50 to 79 instead.
    if (h - band > band) {
        write_band(h - band, band);
    } else if (h > band) {
        write_band(band, h - band);
    }
}

}  // namespace

QImage render_compact_shell(int width, int height, double scale, bool live_resize,
                            std::string_view accent) {
    width = std::max(1, width);
    height = std::max(1, height);
    const int radius = round_half_even(16 * scale);
    const int border = std::max(1, round_half_even(scale));
    const int header = round_half_even(52 * scale);
    // A live resize skips the supersampling and the reduction, trading smoother detail for speed.
    const int f = live_resize ? 1 : 3;
    const int sw = width * f;
    const int sh = height * f;

    // RGB32 keeps its fourth byte for the silhouette, so colour and coverage are reduced in one
    // pass, each channel on its own.
    QImage surface(sw, sh, QImage::Format_RGB32);
    surface.fill(qcolor(FOCUSED_LINE));
    {
        QPainter p(&surface);
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = double(border) * f;
        // Taking the border off the radius keeps the inner curve concentric with the outer one, so
        // the outline has an even thickness around the corners.
        const double inner_r = double(std::max(0, radius - border)) * f;
        const QPainterPath body = rounded(inset, inset, sw - 2 * inset, sh - 2 * inset, inner_r);
        p.fillPath(body, qcolor(FOCUSED_PANEL));
        const double cut = double(header) * f;
        QPainterPath band;
        band.addRect(QRectF(0, 0, sw, cut));
        // Intersecting with the body keeps the header fill inside the rounded top corners and off
        // the outline.
        p.fillPath(body.intersected(band), qcolor(FOCUSED_RAISED));
        p.setRenderHint(QPainter::Antialiasing, false);
        // The divider is f rows thick, which the reduction turns into one final pixel.
        // Antialiasing is off so that it fills whole rows.
        p.fillRect(QRect(border * f, header * f, std::max(0, sw - 2 * border * f), f),
                   qcolor(FOCUSED_LINE));
    }
    // The fill made every alpha byte 255; the silhouette replaces the corner bands.
    apply_silhouette(surface, double(radius) * f);

    QImage reduced;
    if (f == 1) {
        reduced = std::move(surface);
    } else {
        const imaging::ImageView view{surface.constBits(), sw, sh,
                                      std::size_t(surface.bytesPerLine())};
        const imaging::RgbaImage out =
            imaging::resize_lanczos(view, width, height, imaging::AlphaMode::independent);
        reduced = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(reduced.scanLine(y), out.pixel(0, y), std::size_t(width) * 4);
    }

    // Binary silhouette: opaque surface inside, nothing outside.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(reduced.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb v = src[x];
            // Coverage 127 becomes 0 and 128 becomes 255. At full alpha, premultiplied and plain
            // colour are the same, so the colour bits need no conversion.
            dst[x] = qAlpha(v) >= 128 ? (v | 0xFF000000u) : 0u;
        }
    }

    // The bar starts beyond the corner radius of 16 units. At scale 1 and width 420 it is 384 wide
    // from x 18; at 1.25 the total margin is 45, split 22 left and 23 right.
    const int bar_w = std::max(1, width - round_half_even(36 * scale));
    const QImage bar = draw_focused_accent_gradient(bar_w, border, accent);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(round_half_even(18 * scale), 0), bar);
    }
    return image;
}

CompactShell::CompactShell(QWidget* master, std::string_view accent)
    : QWidget(master), accent_(accent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CompactShell::set_live_resize(bool active) {
    if (active == live_resize_)
        return;
    live_resize_ = active;
    // Turning it on only changes how the resize's own redraws render; turning it off redraws
    // once at full quality.
    if (!active)
        update();
}

void CompactShell::set_accent(std::string_view accent) {
    accent_ = std::string(accent);
    update();
}

void CompactShell::ensure_surface() {
    const double dpr = devicePixelRatioF();
    // The raster is sized in device pixels: a width of 300 at ratio 1.5 gives 450.
    const QSize px(std::max(1, int(std::lround(width() * dpr))),
                   std::max(1, int(std::lround(height() * dpr))));
    const double scale = ui_scale() * dpr;
    if (!surface_.isNull() && px == rendered_size_ && scale == rendered_scale_ &&
        live_resize_ == rendered_live_ && accent_ == rendered_accent_)
        return;
    surface_ = render_compact_shell(px.width(), px.height(), scale, live_resize_, accent_);
    // Tells the painter that the raster is already in device pixels, so drawing at the origin maps
    // it one to one instead of enlarging it.
    surface_.setDevicePixelRatio(dpr);
    rendered_size_ = px;
    rendered_scale_ = scale;
    rendered_live_ = live_resize_;
    rendered_accent_ = accent_;
    ++render_count_;
}

const QImage& CompactShell::surface_image() {
    ensure_surface();
    return surface_;
}

void CompactShell::paintEvent(QPaintEvent*) {
    ensure_surface();
    QPainter p(this);
    // Source mode writes the transparent corners as they are, where blending would leave the
    // earlier pixels showing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), surface_);
}

CompactPages::CompactPages(QWidget* master) : QWidget(master), stack_(new QStackedLayout(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(FOCUSED_PANEL));
    setPalette(pal);
    stack_->setContentsMargins(0, 0, 0, 0);
}

QWidget* CompactPages::add(const QString& name) {
    auto* page = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 0);
    page->setObjectName(name);
    pages_[name] = page;
    stack_->addWidget(page);
    // An empty selection means no page yet. The first page is shown directly, without running the
    // change command.
    if (selected_.isEmpty()) {
        selected_ = name;
        stack_->setCurrentWidget(page);
    }
    return page;
}

QWidget* CompactPages::tab(const QString& name) const {
    const auto it = pages_.find(name);
    if (it == pages_.end())
        throw std::out_of_range("Unknown page: " + name.toStdString());
    return it->second;
}

void CompactPages::set(const QString& name) {
    // The lookup comes first, so an unknown name throws before the selection, the stack or the
    // command is touched.
    QWidget* page = tab(name);
    selected_ = name;
    stack_->setCurrentWidget(page);
    // Runs last, so a command that calls get() already sees the new name.
    if (command_)
        command_();
}

void CompactPages::configure(std::function<void()> command) {
    command_ = std::move(command);
}

}  // namespace corvale
