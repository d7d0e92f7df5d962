/*
 * Shows a fixed-size tool window with one centred label and hands the Escape key to a callback
 * given at construction.
 */
#include "ui/windows/overlay_placeholder.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace corvale {

OverlayPlaceholder::OverlayPlaceholder(std::function<void()> on_escape)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), on_escape_(std::move(on_escape)) {
    setWindowTitle("Corvale");
    setObjectName("overlay_placeholder");
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Corvale", this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

void OverlayPlaceholder::keyPressEvent(QKeyEvent* event) {
    // With an empty callback, Escape falls through to QWidget like other keys.
    if (event->key() == Qt::Key_Escape && on_escape_) {
        on_escape_();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvale
