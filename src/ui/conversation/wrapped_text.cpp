#include "ui/conversation/wrapped_text.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace corvale {

WrappedText::WrappedText(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappedText::~WrappedText() = default;

void WrappedText::invalidate() {
    cached_ = Layout{};
    updateGeometry();
    update();
}

void WrappedText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    invalidate();
}

void WrappedText::set_wrap_width(int width) {
    if (width == wrap_width_)
        return;
    wrap_width_ = width;
    invalidate();
}

void WrappedText::set_alignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void WrappedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        invalidate();
    QWidget::changeEvent(event);
}

namespace {

// Line breaking inside one very long unbroken run is quadratic in Qt's text layout, so such runs
// get an invisible break opportunity every so often.
constexpr qsizetype MAX_UNBROKEN_RUN = 64;

QString shaped_for_layout(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / MAX_UNBROKEN_RUN + 1);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            out.append(QChar::LineSeparator);
            run = 0;
            continue;
        }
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

const WrappedText::Layout& WrappedText::layout_for(int width) const {
    width = std::max(1, std::min(width, wrap_width_));
    // Narrower than the cached width but still wide enough for its longest line: same breaks.
    if (cached_.text && width <= cached_.width && width >= cached_.natural_width)
        return cached_;
    auto layout = std::make_unique<QTextLayout>(shaped_for_layout(text_), font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const double leading = QFontMetricsF(font()).leading();
    double y = 0;
    double widest = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + std::max(0.0, leading);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    cached_.width = width;
    cached_.height = std::max(int(std::ceil(y)), QFontMetrics(font()).height());
    cached_.natural_width = std::min(int(std::ceil(widest)) + 1, width);
    cached_.text = std::move(layout);
    return cached_;
}

QSize WrappedText::sizeHint() const {
    const Layout& layout = layout_for(wrap_width_);
    return {layout.natural_width, layout.height};
}

QSize WrappedText::minimumSizeHint() const {
    return {std::min(wrap_width_, 40), QFontMetrics(font()).height()};
}

int WrappedText::heightForWidth(int width) const {
    return layout_for(width).height;
}

void WrappedText::paintEvent(QPaintEvent* event) {
    const Layout& layout = layout_for(width());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect exposed = event->rect();
    // Only the lines in the exposed area: a long answer has thousands.
    for (int i = 0; i < layout.text->lineCount(); ++i) {
        const QTextLine line = layout.text->lineAt(i);
        const QRectF box = line.rect();
        if (box.bottom() < exposed.top())
            continue;
        if (box.top() > exposed.bottom())
            break;
        const double x =
            (alignment_ & Qt::AlignHCenter) ? (width() - line.naturalTextWidth()) / 2.0 : 0.0;
        line.draw(&painter, QPointF(x, 0));
    }
}

}  // namespace corvale
