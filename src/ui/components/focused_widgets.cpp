#include "ui/components/focused_widgets.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QVariant>

#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

constexpr const char* kOutlineWidth = "corvale_outline_width";
constexpr const char* kOutlineColor = "corvale_outline_color";
// What a disabled button keeps of its icon and text.
constexpr float DISABLED_CONTENT_OPACITY = 0.55f;

}  // namespace

int outline_width(const QWidget* widget) {
    const QVariant v = widget->property(kOutlineWidth);
    return v.isValid() ? v.toInt() : 0;
}

QColor outline_color(const QWidget* widget) {
    const QVariant v = widget->property(kOutlineColor);
    return v.isValid() ? v.value<QColor>() : QColor(Qt::transparent);
}

void set_outline(QWidget* widget, int width, const QColor& color) {
    widget->setProperty(kOutlineWidth, width);
    widget->setProperty(kOutlineColor, color);
    widget->update();
}

namespace {

// The painted blocks, shared by widgets of the same look and size and dropped when the last
// widget using one changes or goes: a closed dialog's full-size block must not stay in memory.
class BlockCache : public QObject {
  public:
    explicit BlockCache(QObject* parent) : QObject(parent) {}

    static BlockCache* instance() {
        static QPointer<BlockCache> cache;
        if (!cache && QCoreApplication::instance() != nullptr)
            cache = new BlockCache(QCoreApplication::instance());
        return cache.data();
    }

    // The block `widget` paints under `key`, or null when none is painted yet.
    QPixmap* use(QWidget* widget, const QString& key) {
        auto held = key_of_.find(widget);
        if (held == key_of_.end()) {
            connect(widget, &QObject::destroyed, this, [this](QObject* gone) { release(gone); });
            held = key_of_.insert(widget, QString());
        }
        if (*held != key) {
            drop_use(*held);
            *held = key;
            ++blocks_[key].users;
        }
        Entry& entry = blocks_[key];
        return entry.pixmap.isNull() ? nullptr : &entry.pixmap;
    }

    void store(const QString& key, const QPixmap& pixmap) { blocks_[key].pixmap = pixmap; }

    void release(QObject* widget) {
        const auto held = key_of_.find(widget);
        if (held == key_of_.end())
            return;
        drop_use(*held);
        key_of_.erase(held);
    }

    qsizetype blocks() const { return blocks_.size(); }

  private:
    struct Entry {
        QPixmap pixmap;
        int users = 0;
    };

    void drop_use(const QString& key) {
        if (key.isEmpty())
            return;
        const auto entry = blocks_.find(key);
        if (entry != blocks_.end() && --entry->users <= 0)
            blocks_.erase(entry);
    }

    QHash<QString, Entry> blocks_;
    QHash<const QObject*, QString> key_of_;
};

}  // namespace

qsizetype rounded_blocks_kept() {
    BlockCache* cache = BlockCache::instance();
    return cache != nullptr ? cache->blocks() : 0;
}

void paint_rounded_block(QWidget* widget, const QColor& fill, int radius) {
    BlockCache* cache = BlockCache::instance();
    const int width = outline_width(widget);
    const double border = width > 0 ? std::max(1, scaled(width)) : 0.0;
    const double r = std::max(0, scaled(radius));
    const QColor outline = outline_color(widget);
    const bool ring = border > 0 && outline.alpha() > 0;
    const qreal dpr = widget->devicePixelRatioF();
    const QSize size = widget->size();
    if ((!ring && fill.alpha() == 0) || size.isEmpty()) {
        if (cache != nullptr)
            cache->release(widget);
        return;
    }
    // Every show of the panel paints every block again; the antialiased paths are drawn once
    // per look and size, and later paints copy the pixels.
    const QString key = QStringLiteral("%1x%2@%3:%4:%5:%6:%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr)
                            .arg(fill.rgba())
                            .arg(ring ? outline.rgba() : 0u)
                            .arg(border)
                            .arg(r);
    QPixmap block;
    if (QPixmap* kept = cache != nullptr ? cache->use(widget, key) : nullptr) {
        block = *kept;
    } else {
        block = QPixmap((QSizeF(size) * dpr).toSize());
        block.setDevicePixelRatio(dpr);
        block.fill(Qt::transparent);
        QPainter p(&block);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer(QPointF(0, 0), QSizeF(size));
        if (ring) {
            // The outline is the ring between the outer and the inner rounded rectangle, the
            // fill is the inner one: no seam, and a transparent fill shows what lies behind.
            const QRectF inner = outer.adjusted(border, border, -border, -border);
            const double ri = std::max(0.0, r - border);
            QPainterPath body;
            body.addRoundedRect(inner, ri, ri);
            if (fill.alpha() > 0)
                p.fillPath(body, fill);
            QPainterPath outline_ring;
            outline_ring.setFillRule(Qt::OddEvenFill);
            outline_ring.addRoundedRect(outer, r, r);
            outline_ring.addRoundedRect(inner, ri, ri);
            p.fillPath(outline_ring, outline);
        } else {
            QPainterPath body;
            body.addRoundedRect(outer, r, r);
            p.fillPath(body, fill);
        }
        p.end();
        if (cache != nullptr)
            cache->store(key, block);
    }
    QPainter p(widget);
    p.drawPixmap(QPointF(0, 0), block);
}

FocusedFrame::FocusedFrame(QWidget* parent, const QColor& fill, int radius, int border_width,
                           const QColor& border)
    : QWidget(parent), fill_(fill), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    set_outline(this, border_width, border);
}

void FocusedFrame::set_fill(const QColor& fill) {
    fill_ = fill;
    update();
}

void FocusedFrame::set_radius(int radius) {
    radius_ = radius;
    update();
}

void FocusedFrame::paintEvent(QPaintEvent*) {
    paint_rounded_block(this, fill_, radius_);
}

FocusedButton::FocusedButton(QWidget* parent, const QString& text, std::function<void()> command)
    : QPushButton(text, parent), text_(qcolor(TEXT_MAIN)), command_(std::move(command)) {
    setAttribute(Qt::WA_Hover);
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, never taken by a click: clicking a button must leave the keyboard
    // where the player is typing.
    setFocusPolicy(Qt::TabFocus);
    set_outline(this, 0, QColor(Qt::transparent));
    connect(this, &QPushButton::clicked, this, [this] {
        if (command_)
            command_();
    });
}

void FocusedButton::set_colors(const QColor& fill, const QColor& hover, const QColor& text) {
    fill_ = fill;
    hover_ = hover;
    text_ = text;
    update();
}

void FocusedButton::set_radius(int radius) {
    radius_ = radius;
    update();
}

void FocusedButton::set_text_alignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void FocusedButton::set_command(std::function<void()> command) {
    command_ = std::move(command);
}

void FocusedButton::set_image(const QPixmap& image) {
    image_ = image;
    update();
}

void FocusedButton::paintEvent(QPaintEvent*) {
    const bool hovered = isEnabled() && underMouse();
    paint_rounded_block(this, hovered ? hover_ : fill_, radius_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int pad = (alignment_ & Qt::AlignLeft) ? scaled(14) : scaled(4);
    QRect area = rect().adjusted(pad, 0, -pad, 0);
    if (!image_.isNull()) {
        const QSize s = image_.deviceIndependentSize().toSize();
        QRect target(QPoint(0, 0), s);
        if (text().isEmpty()) {
            target.moveCenter(rect().center());
        } else {
            target.moveTopLeft(QPoint(area.left(), rect().center().y() - s.height() / 2));
            area.setLeft(target.right() + scaled(10));
        }
        // Disabled, the icon fades like the text: a send button that cannot send looks it.
        p.setOpacity(isEnabled() ? 1.0 : DISABLED_CONTENT_OPACITY);
        p.drawPixmap(target, image_);
        p.setOpacity(1.0);
    }
    if (!text().isEmpty()) {
        QColor color = text_;
        if (!isEnabled())
            color.setAlphaF(color.alphaF() * DISABLED_CONTENT_OPACITY);
        p.setPen(color);
        p.setFont(font());
        p.drawText(area, int(alignment_ | Qt::AlignVCenter), text());
    }
}

FocusedEntry::FocusedEntry(QWidget* parent, const QString& placeholder, const QColor& fill,
                           const QColor& text, int radius)
    : QLineEdit(parent), fill_(fill), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFrame(false);
    setPlaceholderText(placeholder);
    setTextMargins(scaled(10), 0, scaled(10), 0);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, qcolor(TEXT_FAINT));
    setPalette(pal);
    set_outline(this, 1, qcolor(FOCUSED_LINE));
}

void FocusedEntry::paintEvent(QPaintEvent* event) {
    paint_rounded_block(this, fill_, radius_);
    QLineEdit::paintEvent(event);
}

QLabel* make_label(QWidget* parent, const QString& text, std::string_view family, double points,
                   bool bold, const QColor& color) {
    auto* label = new QLabel(text, parent);
    style_label(label, family, points, bold, color);
    return label;
}

void style_label(QLabel* label, std::string_view family, double points, bool bold,
                 const QColor& color) {
    label->setFont(scaled_font(family, points, bold));
    label->setAttribute(Qt::WA_TranslucentBackground);
    set_label_color(label, color);
}

void set_label_color(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

}  // namespace corvale
