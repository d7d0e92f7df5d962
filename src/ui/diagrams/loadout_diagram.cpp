/*
 * Draws a build diagram into a caller's frame in two stages: a placeholder goes up at once, and
 * the finished diagram replaces it once the image files are fetched. _render_loadout_diagram
 * starts a run and gives the fetching lambda copies of what it needs, so that lambda handles no
 * widgets. The result returns through run_then, is dropped if the generation counter has moved on
 * or the widgets are gone, and otherwise reaches _build_diagram_canvas. That method fills the
 * frame's column layout from top to bottom, decoding images with load_template_image and using the
 * available width to choose the scale and the place of the weapon cards.
 */
#include "ui/diagrams/loadout_diagram.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diagrams/loadout_client.h"
#include "core/imaging/lanczos.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

namespace lo = loadout;

namespace {

QFont ui_font(int points, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Flushes after each line so that a warning shows up at once even when stdout is a buffered pipe.
// It is called from the fetching lambda as well as from the code that builds widgets.
void warn(const std::string& text) {
    std::printf("[WARNING] %s\n", text.c_str());
    std::fflush(stdout);
}

// A wrap of 0 leaves the label on its natural lines; a positive value turns on word wrap and caps
// the width in pixels.
QLabel* text_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color,
                   int wrap = 0) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    set_label_color(l, color);
    if (wrap > 0) {
        l->setWordWrap(true);
        l->setMaximumWidth(wrap);
    }
    return l;
}

// Returns the frame's vertical layout, creating it on first use. A widget can hold one layout at a
// time, so a layout of another kind has to be deleted before the new one can be installed. Later
// calls find the same column, which lets separate steps append to it in order.
QVBoxLayout* column_of(QWidget* frame) {
    auto* layout = qobject_cast<QVBoxLayout*>(frame->layout());
    if (layout == nullptr) {
        delete frame->layout();
        layout = new QVBoxLayout(frame);
        layout->setContentsMargins(6, 0, 6, 6);
        layout->setSpacing(6);
    }
    return layout;
}

}  // namespace

// Widgets are deleted at once rather than through deleteLater, so a QPointer to an old placeholder
// is already null when a late fetch result checks it. The frame stays hidden until a caller shows
// it again.
void clear_diagram_frame(QWidget* frame) {
    QVBoxLayout* layout = column_of(frame);
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* inner = item->layout())
            delete inner;
        delete item;
    }
    // Catches direct children that were never put in the layout. findChildren returns its own
    // list, so deleting while looping does not disturb the iteration.
    for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    frame->hide();
}

QImage load_template_image(const std::filesystem::path& path, int max_w, int max_h,
                           std::string& error) {
    // The header's own size first: a huge image is refused before any decoder sees it.
    {
        QFile file(QString::fromStdString(path.string()));
        if (file.open(QIODevice::ReadOnly)) {
            // 33 bytes are exactly the start of a PNG: 8 of signature, 4 of chunk length, 4 of
            // chunk type, 13 of IHDR data and 4 of checksum. A shorter file or another format
            // skips this check and meets the QImageReader size test below instead.
            const QByteArray head = file.read(33);
            const std::string_view b(head.constData(), size_t(head.size()));
            if (b.size() == 33 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n" &&
                b.substr(12, 4) == "IHDR") {
                // Reads a big-endian 32-bit number. The uint8_t cast comes first because a plain
                // char may be signed, and a byte such as 0x89 would then spread ones over the
                // higher bits. The bytes 00 00 04 00 give 1024.
                auto be32 = [&b](size_t at) {
                    return (std::uint32_t(std::uint8_t(b[at])) << 24) |
                           (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
                           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) |
                           std::uint32_t(std::uint8_t(b[at + 3]));
                };
                const std::uint32_t w = be32(16), h = be32(20);
                if (w > loadout_client::MAX_TEMPLATE_SIDE ||
                    h > loadout_client::MAX_TEMPLATE_SIDE) {
                    error = "image of " + std::to_string(w) + "x" + std::to_string(h) +
                            " pixels is too large";
                    return {};
                }
            }
        }
    }
    QImageReader reader(QString::fromStdString(path.string()));
    const QSize size = reader.size();
    // A file that could not be opened above also ends here, since no size can be read from it. A
    // format whose size the reader cannot tell before decoding is refused in the same way.
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) {
        error = "cannot identify image file '" + path.string() + "'";
        return {};
    }
    if (size.width() > int(loadout_client::MAX_TEMPLATE_SIDE) ||
        size.height() > int(loadout_client::MAX_TEMPLATE_SIDE)) {
        error = "image of " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                " pixels is too large";
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString().toStdString();
        return {};
    }
    // RGBA8888 has four bytes a pixel and alpha that is not premultiplied, which is what
    // AlphaMode::straight and the row copy below rely on.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    const lo::Size fit = lo::fit_within(image.width(), image.height(), max_w, max_h);
    if (fit.width == image.width() && fit.height == image.height())
        return image;
    // The view points into the pixels of `image`, so `image` must stay alive and unchanged until
    // the resize is done.
    const imaging::ImageView view{image.constBits(), image.width(), image.height(),
                                  size_t(image.bytesPerLine())};
    imaging::RgbaImage out =
        imaging::resize_lanczos(view, fit.width, fit.height, imaging::AlphaMode::straight);
    QImage result(fit.width, fit.height, QImage::Format_RGBA8888);
    // Copies row by row because each side has its own way of finding a row; width * 4 is the pixel
    // data of one row without any padding.
    for (int y = 0; y < fit.height; ++y)
        std::memcpy(result.scanLine(y), out.pixel(0, y), size_t(fit.width) * 4);
    return result;
}

// The lower bound wins over the fit. With a canvas 600 wide, 492 gives 0.82, while 200 would give
// 0.33 and is raised to 0.5, so the canvas is then 300 wide and wider than the column.
double loadout_scale_for(int available) {
    if (available <= 0 || available >= lo::CANVAS_W)
        return 1.0;
    return std::max(0.5, double(available) / lo::CANVAS_W);
}

namespace {
// Both sides are rounded down after scaling: at 0.82 the 600 x 340 canvas becomes 492 x 278, as
// 278.8 loses its fraction.
QSize scaled_canvas(double scale) {
    // The small epsilon keeps 600 x (492 / 600) at 492.
    return {int(std::floor(lo::CANVAS_W * scale + 1e-6)),
            int(std::floor(lo::CANVAS_H * scale + 1e-6))};
}
}  // namespace

// A scale that is NaN, infinite, zero or negative falls back to 1, so the fixed size and the
// painter's transform both get a usable number.
LoadoutCanvas::LoadoutCanvas(QWidget* parent, QImage image, std::vector<lo::Callout> callouts,
                             double scale)
    : QWidget(parent),
      image_(std::move(image)),
      callouts_(std::move(callouts)),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0) {
    setObjectName("loadout_canvas");
    setFixedSize(scaled_canvas(scale_));
    setFocusPolicy(Qt::NoFocus);
}

void LoadoutCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filled before the painter is scaled, so that rect(), which is in widget pixels, covers the
    // whole widget.
    p.fillRect(rect(), qcolor(ANSWER_BG));
    // Laid out at 600 x 340; a narrower column draws it all smaller.
    p.scale(scale_, scale_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, scale_ != 1.0);
    // The image is centred on a fixed x and hangs from a fixed top edge. The callout anchors were
    // planned from this same image's width and height, so drawing another size here would move the
    // lines off their targets.
    p.drawImage(QPoint(lo::IMAGE_CENTER_X - image_.width() / 2, lo::IMAGE_TOP_Y), image_);
    p.setFont(ui_font(9));
    for (const lo::Callout& c : callouts_) {
        // Crisp one-pixel lines, as a canvas draws them (cosmetic: one pixel at any scale).
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(qcolor(TEXT_DIM), 0));
        p.drawLine(QPointF(c.anchor.x, c.anchor.y), QPointF(c.label_point.x, c.label_point.y));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(qcolor(TEXT_MAIN));
        const double h = 60;  // room for wrapped lines, centred on the label point
        // The leader line ends at the label point, and the text starts from there going outwards.
        // A left callout's box therefore ends at that x and is right-aligned, while a right one
        // begins there and is left-aligned. With a label point at y 100 the box runs from 70 to
        // 130.
        const QRectF box =
            c.side == lo::Side::left
                ? QRectF(c.label_point.x - lo::LABEL_WRAP, c.label_point.y - h / 2, lo::LABEL_WRAP,
                         h)
                : QRectF(c.label_point.x, c.label_point.y - h / 2, lo::LABEL_WRAP, h);
        const int align = int(c.side == lo::Side::left ? Qt::AlignRight : Qt::AlignLeft) |
                          int(Qt::AlignVCenter) | int(Qt::TextWordWrap);
        p.drawText(box, align, q(c.label));
    }
}

WeaponArt::WeaponArt(QWidget* parent, QImage image, QString slot_label, QString item_name,
                     QColor accent)
    : QWidget(parent),
      image_(std::move(image)),
      badge_(slot_label.toUpper()),
      item_(std::move(item_name)),
      accent_(accent) {
    setObjectName("weapon_art");
    setFixedSize(lo::WEAPON_BOX, lo::WEAPON_BOX);
}

// Measures with the same font and the same upper-case text that paintEvent draws, and the two must
// stay in step. "MAINHAND" has 8 characters, so it gets at least 14 + 48 = 62 pixels, or its
// measured width plus 12 if that is more. The result is capped at the width of the box.
int WeaponArt::badge_width() const {
    // Six pixels a character, as drawn with Segoe UI; a wider stand-in font gets the room its
    // text needs, so the label is never cut off.
    const QFontMetrics metrics(ui_font(8, true));
    return std::min(lo::WEAPON_BOX,
                    std::max(14 + 6 * int(badge_.size()), metrics.horizontalAdvance(badge_) + 12));
}

void WeaponArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), qcolor(CARD_BG));
    p.drawImage(
        QPoint((lo::WEAPON_BOX - image_.width()) / 2, (lo::WEAPON_BOX - image_.height()) / 2),
        image_);
    const int badge_w = badge_width();
    p.fillRect(QRect(0, 0, badge_w, 16), accent_);
    p.setPen(qcolor(BG_DARK));
    p.setFont(ui_font(8, true));
    p.drawText(QRectF(6, 0, badge_w - 6, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
               badge_);
    // The name strip fills the bottom of the 130-pixel box, from y 108 for 22 pixels. Its text is
    // 118 wide, which leaves 6 pixels on each side. An empty name draws no strip, so the art stays
    // fully visible.
    if (!item_.isEmpty()) {
        p.fillRect(QRect(0, 108, lo::WEAPON_BOX, 22), QColor("#0B0D10"));
        p.setPen(qcolor(TEXT_MAIN));
        p.setFont(ui_font(10, true));
        p.drawText(QRectF(6, 108, 118, 22), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   item_);
    }
}

// Returns null after a warning when the image cannot be opened, and callers must check for that. A
// missing weapon picture thus costs one card and not the whole diagram. On success the card
// belongs to `parent` through Qt's ownership.
QWidget* _build_weapon_hero_panel(QWidget* parent, const std::string& slot_label,
                                  const std::filesystem::path& image_path,
                                  const std::optional<std::string>& item_name,
                                  const std::string& accent) {
    std::string error;
    QImage image = load_template_image(image_path, lo::WEAPON_BOX, lo::WEAPON_BOX, error);
    if (image.isNull()) {
        warn("Could not open " + QString::fromStdString(slot_label).toLower().toStdString() +
             " image: " + error);
        return nullptr;
    }
    auto* card = new FocusedFrame(parent, qcolor(CARD_BG), 14, 1, qcolor(accent));
    card->setObjectName("weapon_card");
    auto* layout = new QVBoxLayout(card);
    // These 6-pixel margins on both sides make the card 12 wider than the art, which
    // _build_diagram_canvas counts on when it works out whether the card fits.
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new WeaponArt(card, std::move(image), q(slot_label),
                                    q(item_name.value_or(std::string())), qcolor(accent)));
    return card;
}

QWidget* _build_extras_tiles(QWidget* parent, const std::vector<std::vector<lo::ExtraTile>>& rows,
                             const std::string& accent) {
    auto* box = new QWidget(parent);
    box->setObjectName("loadout_extras");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const auto& row : rows) {
        auto* line = new QWidget(box);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        for (const lo::ExtraTile& t : row) {
            auto* tile = new FocusedFrame(line, qcolor(CARD_BG), 12, 1, qcolor(BORDER_SUBTLE));
            tile->setObjectName("extras_tile");
            auto* v = new QVBoxLayout(tile);
            v->setContentsMargins(8, 6, 8, 6);
            v->addWidget(text_label(tile, q(t.title), ui_font(9, true), qcolor(accent)));
            v->addWidget(text_label(tile, q(t.item), ui_font(10), qcolor(TEXT_MAIN), 120));
            // Equal stretch shares a row's width among its tiles, so a row with a single tile
            // gives it the full width.
            h->addWidget(tile, 1);
        }
        column->addWidget(line);
    }
    return box;
}

// An empty `extra_bold_line` adds no second label, so the strip keeps no blank space for it.
QWidget* provenance_strip(QWidget* parent, const std::string& text, const std::string& color,
                          bool italic, const std::string& extra_bold_line) {
    auto* strip = new FocusedFrame(parent, qcolor(CARD_BG), 12);
    strip->setObjectName("provenance_strip");
    auto* v = new QVBoxLayout(strip);
    v->setContentsMargins(10, 6, 10, 6);
    auto* label = text_label(strip, q(text), ui_font(10, false, italic), qcolor(color), 560);
    label->setObjectName("provenance_text");
    v->addWidget(label);
    if (!extra_bold_line.empty())
        v->addWidget(
            text_label(strip, q(extra_bold_line), ui_font(9, true), qcolor(TEXT_DIM), 560));
    return strip;
}

LoadoutDiagramRenderer::LoadoutDiagramRenderer(std::function<std::string()> accent, Fetch fetch)
    : accent_(std::move(accent)), fetch_(std::move(fetch)) {
    // An empty function would throw when called, so the default is put in here and later code can
    // call fetch_ without testing it.
    if (!fetch_)
        fetch_ = [](const std::string& id) { return loadout_client::get_image_path(id); };
}

void LoadoutDiagramRenderer::_render_loadout_diagram(QWidget* frame,
                                                     const std::optional<json>& diagram) {
    if (frame == nullptr)
        return;
    // Raised before the early return below, so rendering an absent diagram also cancels a fetch
    // still in flight. A null frame returns earlier and leaves the running fetch valid.
    const int generation = ++_loadout_render_generation;
    clear_diagram_frame(frame);
    _loadout_diagram_images.clear();
    if (!diagram || lo::template_id_of(*diagram).empty())
        return;
    auto* placeholder = new FocusedFrame(frame, qcolor(ANSWER_BG), 14);
    placeholder->setObjectName("loadout_placeholder");
    // Sized by the same functions as the real canvas, so the canvas takes up the same area when it
    // replaces the placeholder.
    placeholder->setFixedSize(scaled_canvas(loadout_scale_for(available_width_)));
    auto* pv = new QVBoxLayout(placeholder);
    auto* text = text_label(placeholder, QStringLiteral("Loading build diagram…"), ui_font(11),
                            qcolor(TEXT_DIM));
    text->setObjectName("loadout_placeholder_text");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    pv->addWidget(text);
    column_of(frame)->addWidget(placeholder);
    frame->show();

    // The diagram, the fetch function and the widget pointers are captured by value, because this
    // call returns long before the lambdas need them. The QPointers turn null if their widgets are
    // destroyed in the meantime.
    const json document = *diagram;
    const Fetch fetch = fetch_;
    QPointer<QWidget> frame_ptr(frame);
    QPointer<QWidget> placeholder_ptr(placeholder);
    QPointer<QLabel> text_ptr(text);
    run_then(
        this, "loadout-diagram-fetch",
        [document, fetch]() {
            Fetched f;
            // Without the main image there is nothing to draw, so a failure returns at once and
            // the weapons are not fetched. `main` then stays empty, which is the sign of failure
            // the second lambda tests.
            try {
                f.main = fetch(lo::template_id_of(document));
            } catch (const std::exception& e) {
                f.main_error = e.what();
                warn(std::string("Could not fetch loadout diagram image: ") + e.what());
                return f;
            }
            for (const char* hand : {"mainhand", "offhand"}) {
                // operator[] on a const json needs the key to exist, hence the contains test; an
                // absent weapon is passed on as a null value.
                const lo::WeaponRef ref =
                    lo::_resolve_weapon_ref(document.contains(hand) ? document[hand] : json());
                if (!ref.template_id || ref.template_id->empty())
                    continue;
                // Each weapon has its own try block, so a failed mainhand is logged and the
                // offhand is still fetched. Path and item name are stored after the fetch has
                // succeeded, so a failed slot stays empty.
                try {
                    std::filesystem::path p = fetch(*ref.template_id);
                    (std::string(hand) == "mainhand" ? f.mainhand : f.offhand) = p;
                    (std::string(hand) == "mainhand" ? f.mainhand_item : f.offhand_item) = ref.item;
                } catch (const std::exception& e) {
                    warn(std::string("Could not fetch ") + hand + " image '" + *ref.template_id +
                         "': " + e.what());
                }
            }
            return f;
        },
        [generation, document, frame_ptr, placeholder_ptr, text_ptr](LoadoutDiagramRenderer& self,
                                                                     Fetched f) {
            // If render 1 is still fetching when render 2 starts, the counter reads 2 and the
            // result of render 1 is dropped here. The pointer tests cover a frame or placeholder
            // destroyed without a new render. The widget work that follows must run on the GUI
            // thread.
            if (generation != self._loadout_render_generation || frame_ptr.isNull() ||
                placeholder_ptr.isNull())
                return;
            if (!f.main) {
                if (!text_ptr.isNull())
                    text_ptr->setText(QStringLiteral(
                        "⚠ Couldn't load the build diagram image - it may not be available yet."));
                return;
            }
            // Deleting the placeholder also takes it out of the column; otherwise the diagram
            // would be added below it.
            delete placeholder_ptr.data();
            self._build_diagram_canvas(frame_ptr.data(), document, f);
        });
}

// `fetched.main` must hold a path, as it is dereferenced without a test; the caller returns early
// when it is empty. The accent is asked for here, so a change made during the fetch is picked up.
void LoadoutDiagramRenderer::_build_diagram_canvas(QWidget* frame, const json& diagram,
                                                   const Fetched& fetched) {
    const std::string accent = accent_ ? accent_() : std::string(ACCENT);
    QVBoxLayout* column = column_of(frame);
    // The strip goes in before the image is opened, so the reader still sees where the data came
    // from when the picture fails.
    if (lo::is_grounded(diagram))
        column->addWidget(provenance_strip(frame, "✓ Backed by live search results",
                                           std::string(TEXT_DIM), false));
    else
        column->addWidget(provenance_strip(
            frame,
            "⚠ Unverified - from general knowledge, not current sources. Names/details may be "
            "off.",
            "#F5B759", true));
    std::string error;
    QImage image = load_template_image(*fetched.main, lo::SILHOUETTE_W, lo::SILHOUETTE_H, error);
    if (image.isNull()) {
        warn("Could not open loadout diagram image: " + error);
        column->addWidget(text_label(frame,
                                     QStringLiteral("⚠ Couldn't display the build diagram image."),
                                     ui_font(11), qcolor(TEXT_DIM)));
        frame->show();
        return;
    }
    _loadout_diagram_images.push_back(image);
    auto* row = new QWidget(frame);
    row->setObjectName("loadout_row");
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // Planned from the shrunken image's size and not the file's, because the anchors must match
    // the pixels the canvas draws.
    auto callouts = lo::plan_callouts(diagram, image.width(), image.height());
    const double scale = loadout_scale_for(available_width_);
    h->addWidget(new LoadoutCanvas(row, image, std::move(callouts), scale), 0, Qt::AlignTop);
    // The weapon column goes beside the canvas when both fit, else in a row under it.
    const int card_w = lo::WEAPON_BOX + 12;
    // Adds the canvas, the 8-pixel gap and the card. At full scale that is 600 + 8 + 142 = 750, so
    // a column of 750 puts the weapons beside the canvas and one of 749 puts them below. An
    // unknown width counts as wide enough.
    const bool beside =
        available_width_ <= 0 || scaled_canvas(scale).width() + 8 + card_w <= available_width_;
    QWidget* weapons_under = nullptr;
    if (fetched.mainhand || fetched.offhand) {
        // The parent follows the placement, since the widget goes into either the row's layout or
        // the frame's column.
        auto* weapons = new QWidget(beside ? row : frame);
        weapons->setObjectName("loadout_weapons");
        QBoxLayout* v = beside ? static_cast<QBoxLayout*>(new QVBoxLayout(weapons))
                               : static_cast<QBoxLayout*>(new QHBoxLayout(weapons));
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        if (fetched.mainhand)
            if (QWidget* card = _build_weapon_hero_panel(weapons, "Mainhand", *fetched.mainhand,
                                                         fetched.mainhand_item, accent))
                v->addWidget(card);
        if (fetched.offhand)
            if (QWidget* card = _build_weapon_hero_panel(weapons, "Offhand", *fetched.offhand,
                                                         fetched.offhand_item, accent))
                v->addWidget(card);
        v->addStretch(1);
        if (beside)
            h->addWidget(weapons, 0, Qt::AlignTop);
        else
            weapons_under = weapons;
    }
    h->addStretch(1);
    column->addWidget(row);
    // Added after the canvas row so that the weapons end up directly under it and above the
    // extras.
    if (weapons_under != nullptr)
        column->addWidget(weapons_under);
    const auto rows = lo::extras_rows(diagram);
    if (!rows.empty())
        column->addWidget(_build_extras_tiles(frame, rows, accent));
    frame->show();
}

}  // namespace corvale
