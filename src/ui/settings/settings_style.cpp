/*
 * Builds the styled labels, buttons, menus and page columns that settings screens are put together
 * from. Each builder creates a Qt widget under the given parent, which then owns it, and passes
 * sizes in logical pixels through scaled(), with the one-pixel lines as the exception. Option
 * menus also get an event filter that hands the wheel to the surrounding page while the menu lacks
 * focus. The builders keep no state of their own, so they can be called in any order.
 */
#include "ui/settings/settings_style.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>

#include "core/app/config.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale::settings_ui {

QLabel* section_title(QWidget* parent, const QString& text) {
    QLabel* l = make_label(parent, text, "Segoe UI", 13, true, qcolor(TEXT_MAIN));
    l->setObjectName("settings_section_title");
    return l;
}

// The font is read back from the label before the italic flag is set, so the family and size
// chosen by make_label are kept. Plain text format makes markup characters in the text show as
// typed.
QLabel* note(QWidget* parent, const QString& text, double points, bool italic, int wrap) {
    QLabel* l = make_label(parent, text, "Segoe UI", points, false, qcolor(TEXT_DIM));
    QFont f = l->font();
    f.setItalic(italic);
    l->setFont(f);
    l->setWordWrap(true);
    // A fixed width: a wrapped label under a maximum width gets the height of a wider one.
    l->setFixedWidth(scaled(wrap));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The accent supplies the fill, a darkened second colour and the focus ring, so one argument
// recolours the whole button. The dynamic property marks the widget as accent-coloured for code
// that looks it up.
FocusedButton* accent_button(QWidget* parent, const QString& text, std::string_view accent,
                             int width, std::function<void()> command) {
    auto* b = new FocusedButton(parent, text, std::move(command));
    b->set_colors(qcolor(accent), qcolor(_darken_hex(accent)), qcolor(TEXT_MAIN));
    b->set_radius(8);
    b->setFixedSize(scaled(width), scaled(30));
    b->setFont(scaled_font("Segoe UI", 10, true));
    b->setProperty("settings_accent", true);
    bind_focus_ring(b, accent);
    return b;
}

// A width of 0 or less sets no fixed width, which leaves it to the text and the layout. The height
// is always fixed.
FocusedButton* card_button(QWidget* parent, const QString& text, std::function<void()> command,
                           int width, int height) {
    auto* b = new FocusedButton(parent, text, std::move(command));
    b->set_colors(qcolor(CARD_BG), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
    set_outline(b, 1, qcolor(BORDER_SUBTLE));
    b->set_radius(8);
    if (width > 0)
        b->setFixedWidth(scaled(width));
    b->setFixedHeight(scaled(height));
    b->setFont(scaled_font("Segoe UI", 10));
    bind_focus_ring(b);
    return b;
}

// As in card_button, a width of 0 or less leaves the width free, but here the height is fixed at
// 30 logical pixels.
FocusedButton* danger_button(QWidget* parent, const QString& text, std::function<void()> command,
                             int width) {
    auto* b = new FocusedButton(parent, text, std::move(command));
    b->set_colors(QColor(Qt::transparent), qcolor(BORDER_SUBTLE), QColor("#F87171"));
    set_outline(b, 1, qcolor(BORDER_SUBTLE));
    b->set_radius(8);
    if (width > 0)
        b->setFixedWidth(scaled(width));
    b->setFixedHeight(scaled(30));
    b->setFont(scaled_font("Segoe UI", 10, true));
    bind_focus_ring(b);
    return b;
}

QCheckBox* switch_box(QWidget* parent, const QString& text, bool checked, std::string_view accent) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(checked);
    box->setFont(scaled_font("Segoe UI", 11));
    box->setCursor(Qt::PointingHandCursor);
    // Each single arg() fills the lowest marker left, so the calls must stay in marker order: text
    // colour is %1, then 8, 34, 18 and 9 fill %2 to %5, and the last call fills %6 to %8. The
    // radius of 9 is half the height of 18, which rounds the ends fully. Checked and unchecked
    // differ in colour alone.
    box->setStyleSheet(
        QString("QCheckBox { color: %1; spacing: %2px; background: transparent; }"
                "QCheckBox::indicator { width: %3px; height: %4px; border-radius: %5px;"
                " background: %6; border: 1px solid %7; }"
                "QCheckBox::indicator:checked { background: %8; border: 1px solid %8; }")
            .arg(qstr(TEXT_MAIN))
            .arg(scaled(8))
            .arg(scaled(34))
            .arg(scaled(18))
            .arg(scaled(9))
            .arg(qstr(CARD_BG), qstr(BORDER_SUBTLE), qstr(accent)));
    return box;
}

QComboBox* option_menu(QWidget* parent, int width, std::string_view accent) {
    auto* menu = new QComboBox(parent);
    menu->setFixedWidth(scaled(width));
    menu->setFixedHeight(scaled(30));
    menu->setFont(scaled_font("Segoe UI", 10));
    pass_wheel_to_page(menu);
    // The first arg() call fills %1 to %4 together and the second puts the arrow width into %5.
    // The accent, %4, serves both the arrow area and the selected row.
    menu->setStyleSheet(QString("QComboBox { background: %1; color: %2; border: 1px solid %3;"
                                " border-radius: 8px; padding-left: 8px; }"
                                "QComboBox::drop-down { background: %4; width: %5px;"
                                " border-top-right-radius: 8px; border-bottom-right-radius: 8px; }"
                                "QComboBox QAbstractItemView { background: %1; color: %2;"
                                " selection-background-color: %4; }")
                            .arg(qstr(CARD_BG), qstr(TEXT_MAIN), qstr(BORDER_SUBTLE), qstr(accent))
                            .arg(scaled(22)));
    return menu;
}

QWidget* rule(QWidget* parent) {
    auto* line = new FocusedFrame(parent, qcolor(BORDER_SUBTLE), 0);
    line->setFixedHeight(1);
    return line;
}

void set_status(QLabel* label, const QString& text, const QColor& color) {
    if (label == nullptr)
        return;
    label->setText(text);
    set_label_color(label, color);
}

namespace {

class WheelToPage : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Returning true keeps the event from the control, so its value stays put. The walk stops at
    // the nearest enclosing scroll area; with none, the control handles the wheel itself.
    // sendEvent delivers at once and does not take ownership of the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Wheel || w == nullptr || w->hasFocus())
            return false;
        for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
                QCoreApplication::sendEvent(area->viewport(), event);
                return true;
            }
        }
        return false;
    }
};

}  // namespace

// Strong focus leaves out focus by wheel. A combo box accepts that by default and would gain focus
// from the very scroll the filter has to catch. The filter is a child of the control and is
// destroyed with it.
void pass_wheel_to_page(QWidget* control) {
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelToPage(control));
}

// Three layouts are nested: parent holds tab, tab holds the scroll frame, and the frame's content
// holds the returned column. Qt keeps one layout per widget, so parent and tab must come without
// one.
QVBoxLayout* scrolled_tab_column(QWidget* tab, QWidget* parent) {
    auto* outer = new QVBoxLayout(parent);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(tab);
    auto* own = new QVBoxLayout(tab);
    own->setContentsMargins(0, 0, 0, 0);
    FocusedScrollableFrame* area = focused_scrollable_frame(tab);
    own->addWidget(area);
    auto* col = new QVBoxLayout(area->content());
    col->setContentsMargins(scaled(4), scaled(8), scaled(12), scaled(12));
    col->setSpacing(scaled(6));
    return col;
}

}  // namespace corvale::settings_ui
