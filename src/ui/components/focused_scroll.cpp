#include "ui/components/focused_scroll.h"

#include <QScrollBar>
#include <QVariant>

#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

constexpr const char* kThumb = "corvale_scroll_thumb";
constexpr const char* kThumbHover = "corvale_scroll_thumb_hover";

}  // namespace

FocusedScrollableFrame::FocusedScrollableFrame(QWidget* master, const QColor& background)
    : QScrollArea(master), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area paints its own surface. Left transparent, the viewport does not show the page
    // beneath it but clears the window's pixels, and the game behind shows at full brightness.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background);
    setPalette(pal);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    content_->setPalette(pal);
    content_->setAutoFillBackground(true);
    setWidget(content_);
    setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; border: none; }").arg(background.name()));
}

void style_focused_scrollbar(QAbstractScrollArea* area) {
    if (area == nullptr)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    if (bar == nullptr)
        return;
    const QVariant thumb_v = area->property(kThumb);
    const QVariant hover_v = area->property(kThumbHover);
    const QColor thumb = thumb_v.isValid() ? thumb_v.value<QColor>() : qcolor(FOCUSED_LINE);
    const QColor hover = hover_v.isValid() ? hover_v.value<QColor>() : qcolor(FOCUSED_ACTIVE_HOVER);
    const int width = scaled(8);
    const int radius = scaled(4);
    bar->setFixedWidth(width);
    bar->setStyleSheet(QString("QScrollBar:vertical { background: transparent; width: %1px; "
                               "margin: 0; border: none; }"
                               "QScrollBar::handle:vertical { background: %2; min-height: 24px; "
                               "border-radius: %3px; }"
                               "QScrollBar::handle:vertical:hover { background: %4; }"
                               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical "
                               "{ height: 0; border: none; background: none; }"
                               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
                               "{ background: none; }")
                           .arg(width)
                           .arg(thumb.name())
                           .arg(radius)
                           .arg(hover.name()));
}

FocusedScrollableFrame* focused_scrollable_frame(QWidget* master,
                                                 const ScrollableFrameOptions& options) {
    auto* frame =
        new FocusedScrollableFrame(master, options.background.value_or(qcolor(FOCUSED_PANEL)));
    frame->setProperty(kThumb, options.scrollbar_button_color.value_or(qcolor(FOCUSED_LINE)));
    frame->setProperty(kThumbHover,
                       options.scrollbar_button_hover_color.value_or(qcolor(FOCUSED_ACTIVE_HOVER)));
    style_focused_scrollbar(frame);
    return frame;
}

}  // namespace corvale
