/*
 * Draws wrapped plain text and answers size queries from line breaks cached per paragraph. A new
 * text goes through split_from, which drops the paragraphs from the first difference on; the next
 * size query reaches layout_for, which calls measure for each paragraph and adds up the heights.
 * paintEvent measures again at the width it paints and draws the kept layouts. The const size
 * queries fill mutable caches, so they too change shared state.
 */
#include "ui/conversation/wrapped_text.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// Line breaking inside one very long unbroken run is quadratic in Qt's text layout, so such runs
// get an invisible break opportunity every so often.
constexpr qsizetype MAX_UNBROKEN_RUN = 64;

// Puts a zero-width space before the 65th character of an unbroken run and restarts the count
// there: 130 letters get one before the 65th and one before the 129th. A low surrogate is never
// split from its high half; the break waits for the next character. The result is longer than the
// source, so positions in a layout are not positions in text_.
QString shaped_for_layout(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / MAX_UNBROKEN_RUN + 1);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            run = 0;
        } else if (++run > MAX_UNBROKEN_RUN && !c.isLowSurrogate()) {
            out.append(QChar(0x200B));
            run = 1;
        }
        out.append(c);
    }
    return out;
}

}  // namespace

WrappedText::WrappedText(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Even an empty text has one paragraph, so the widget has a line's height from the start.
    split_from(0);
}

WrappedText::~WrappedText() = default;

void WrappedText::geometry_changed() {
    updateGeometry();
    update();
}

// With "ab\ncd" growing to "ab\ncde", first_changed is 5: "ab" ends at 2 and is kept, while "cd"
// ends at 5 and is split anew. The old last paragraph has no line break after it, so it is never
// kept.
void WrappedText::split_from(qsizetype first_changed) {
    // A paragraph is kept when it and its line break lie before the change.
    size_t kept = 0;
    while (kept < paragraphs_.size() &&
           paragraphs_[kept].start + paragraphs_[kept].length < first_changed)
        ++kept;
    paragraphs_.resize(kept);
    qsizetype start =
        kept == 0 ? 0 : paragraphs_.back().start + paragraphs_.back().length + 1;  // after '\n'
    for (;;) {
        const qsizetype end = text_.indexOf(QLatin1Char('\n'), start);
        Paragraph p;
        p.start = start;
        p.length = (end < 0 ? text_.size() : end) - start;
        paragraphs_.push_back(std::move(p));
        if (end < 0)
            break;
        start = end + 1;
    }
    dirty_ = true;
}

void WrappedText::setText(const QString& text) {
    if (text == text_)
        return;
    const auto common = std::mismatch(text_.cbegin(), text_.cend(), text.cbegin(), text.cend());
    const qsizetype first_changed = common.first - text_.cbegin();
    text_ = text;
    split_from(first_changed);
    geometry_changed();
}

void WrappedText::set_wrap_width(int width) {
    if (width == wrap_width_)
        return;
    // Cached breaks survive, since each Measure records its own width; layout_for applies the new
    // limit at the next query.
    wrap_width_ = width;
    geometry_changed();
}

// Alignment is applied while drawing and moves no break, so a repaint is enough.
void WrappedText::set_alignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void WrappedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The layouts and measures hold the old font's metrics. The text is the same, so only the
        // paragraph bounds carry over.
        for (Paragraph& p : paragraphs_) {
            const qsizetype start = p.start;
            const qsizetype length = p.length;
            p = Paragraph{};
            p.start = start;
            p.length = length;
        }
        dirty_ = true;
        geometry_changed();
    }
    QWidget::changeEvent(event);
}

// The result may refer to a slot of the ring `other`, which later calls overwrite, so use it
// before measuring this paragraph again.
const WrappedText::Measure& WrappedText::measure(Paragraph& p, int width, bool paint) const {
    if (p.text && p.laid.fits(width))
        return p.laid;
    // Painting needs the QTextLayout itself, which exists only for `laid`; a size query can do
    // with the numbers in `other`.
    if (!paint) {
        for (const Measure& m : p.other) {
            if (m.fits(width))
                return m;
        }
    }
    const QFontMetricsF metrics(font());
    const double leading = std::max(0.0, metrics.leading());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto layout = std::make_unique<QTextLayout>(
        shaped_for_layout(QStringView(text_).mid(p.start, p.length)), font());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    double y = 0;
    double widest = 0;
    layout->beginLayout();
    // QTextLayout does not stack lines itself. A line's height is known only once its width is
    // set, so y advances after that.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    ++paragraph_layouts_;
    Measure m;
    m.width = width;
    m.height = std::max(int(std::ceil(y)), int(std::ceil(metrics.height())));
    // Rounded up with a pixel to spare: a widest line of 120.3 gives 122. Breaks made at 300 then
    // serve widths 122 to 300, and wider ones too if there was one line.
    m.natural_width = std::min(int(std::ceil(widest)) + 1, width);
    m.one_line = layout->lineCount() <= 1;
    // The first layout is kept whatever the width, so `laid` is filled after any measure and
    // sizeHint can read it.
    if (paint || !p.text) {
        if (p.text) {  // the old painting width may still be asked about
            p.other[p.next_other] = p.laid;
            p.next_other = (p.next_other + 1) % 3;
        }
        p.text = std::move(layout);
        p.laid = m;
        return p.laid;
    }
    Measure& slot = p.other[p.next_other];
    p.next_other = (p.next_other + 1) % 3;
    slot = m;
    return slot;
}

int WrappedText::layout_for(int width) const {
    // With a wrap width of 460, a query at 800 is answered as 460.
    width = std::max(1, std::min(width, wrap_width_));
    if (!dirty_ && width == laid_width_)
        return height_;
    // At the widget's current width the layout is kept for painting, so the next paint need not
    // build it again.
    const bool paint = width == std::max(1, std::min(this->width(), wrap_width_));
    int y = 0;
    for (Paragraph& p : paragraphs_) {
        p.top = y;
        y += measure(p, width, paint).height;
    }
    laid_width_ = width;
    height_ = std::max(y, QFontMetrics(font()).height());
    dirty_ = false;
    return height_;
}

QSize WrappedText::sizeHint() const {
    // The longest line when nothing wraps, else the wrap width; the height of the layout in
    // place (the parent asks the height for the width it gives). Laying out at the hint as
    // well as at the real width on every pass would double the work whenever the two differ.
    if (laid_width_ < 0 || dirty_)
        layout_for(laid_width_ < 0 ? wrap_width_ : laid_width_);
    int widest = 0;
    // One wrapped paragraph claims the full wrap width; single lines of 80 and 120 give 120.
    for (const Paragraph& p : paragraphs_) {
        if (!p.laid.one_line)
            return {wrap_width_, height_};
        widest = std::max(widest, p.laid.natural_width);
    }
    return {std::min(widest, wrap_width_), height_};
}

QSize WrappedText::minimumSizeHint() const {
    return {std::min(wrap_width_, 40), QFontMetrics(font()).height()};
}

int WrappedText::heightForWidth(int width) const {
    return layout_for(width);
}

void WrappedText::paintEvent(QPaintEvent* event) {
    const int paint_width = std::max(1, std::min(width(), wrap_width_));
    int top = 0;
    // The last layout_for may have been asked about another width, so both the layouts and the
    // tops are set again for this one.
    for (Paragraph& p : paragraphs_) {
        p.top = top;
        top += measure(p, paint_width, /*paint=*/true).height;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect exposed = event->rect();
    // Only the lines in the exposed area: a long answer has thousands.
    for (const Paragraph& p : paragraphs_) {
        if (p.top + p.laid.height < exposed.top())
            continue;
        // Paragraphs run from top to bottom, so nothing after this one can be exposed.
        if (p.top > exposed.bottom())
            break;
        for (int i = 0; i < p.text->lineCount(); ++i) {
            const QTextLine line = p.text->lineAt(i);
            const QRectF box = line.rect().translated(0, p.top);
            if (box.bottom() < exposed.top())
                continue;
            if (box.top() > exposed.bottom())
                break;
            const double x =
                (alignment_ & Qt::AlignHCenter) ? (width() - line.naturalTextWidth()) / 2.0 : 0.0;
            // draw adds the line's own y within the paragraph, so only the paragraph's top is
            // passed.
            line.draw(&painter, QPointF(x, p.top));
        }
    }
}

}  // namespace corvale
