/*
 * Builds the settings pane: a title row with Done, a bar of tabs, a stack with one page per tab
 * and a version line. The pages are created together in the constructor, and select_tab then only
 * switches the stack and recolours the bar. Controls follow one pattern: a handler writes to the
 * json behind ctx_.settings(), saves it and calls the context callback that applies the change.
 * Two parts keep state of their own: the capture preview, which repeats itself through a timer
 * with one capture at a time, and hotkey recording, which holds the keyboard until
 * finish_recording runs.
 */
#include "ui/settings/settings_screens.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/account/settings_values.h"
#include "platform/browser_choice.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/text_fit.h"
#include "ui/components/tooltip.h"
#include "ui/components/ui_scale.h"
#include "ui/settings/account_tab.h"
#include "ui/settings/linked_accounts_tab.h"
#include "ui/settings/settings_style.h"

namespace corvale {

using namespace settings_ui;

namespace {

constexpr int ALPHA_STEPS = 1000;  // the slider is continuous to the eye

// The key is what goes into the settings as pill_style; the name is only shown in the menu, so it
// can be reworded without touching stored settings.
struct LauncherStyleChoice {
    const char* key;
    const char* name;
};
constexpr LauncherStyleChoice LAUNCHER_STYLES[] = {
    {"varn_mark", "Varn Mark"},
    {"ondra_rune", "Ondra Rune"},
    {"companion_beacon", "Companion Beacon"},
    {"ondra_chat", "Ondra Chat"},
};

// The label is the button's text; the anchor is the value stored as pill_anchor and also part of
// the button's object name.
struct AnchorChoice {
    const char* label;
    const char* anchor;
};
constexpr AnchorChoice LAUNCHER_ANCHORS[] = {
    {"Top left", "top-left"},   {"Top", "top"},
    {"Top right", "top-right"}, {"Left", "left"},
    {"Right", "right"},         {"Bottom left", "bottom-left"},
    {"Bottom", "bottom"},       {"Bottom right", "bottom-right"},
};

QVBoxLayout* column(QWidget* w, int spacing = 8) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(scaled(4), scaled(8), scaled(12), scaled(12));
    l->setSpacing(scaled(spacing));
    return l;
}

// A scrollable frame filling `page`; returns its content.
QWidget* scroll_page(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    FocusedScrollableFrame* area = focused_scrollable_frame(page);
    area->setObjectName("settings_scroll");
    outer->addWidget(area);
    return area->content();
}

// Adds a row with the title on the left and a value label pushed to the right by the stretch. The
// label starts empty and is handed back through `value`, so the caller fills it and keeps it for
// later updates.
QHBoxLayout* title_with_value(QVBoxLayout* into, QWidget* parent, const QString& title,
                              QLabel** value) {
    auto* row = new QHBoxLayout();
    row->addWidget(section_title(parent, title));
    row->addStretch(1);
    *value = make_label(parent, {}, "Segoe UI", 9, true, qcolor(TEXT_DIM));
    row->addWidget(*value);
    into->addLayout(row);
    return row;
}

// The arguments fill the markers in rising order, so a new marker must be numbered to match its
// place in the chain. The handle comes out round: at scale 1 the groove is 6 high, the margin of
// -5 adds 5 above and below, and the 16 x 16 result has a radius of 8.
QString slider_style(std::string_view accent) {
    return QString(
               "QSlider::groove:horizontal { height: %1px; background: %2; border-radius: %3px; }"
               "QSlider::sub-page:horizontal { background: %4; border-radius: %3px; }"
               "QSlider::handle:horizontal { background: %5; width: %6px; margin: -%7px 0;"
               " border-radius: %8px; }")
        .arg(scaled(6))
        .arg(qstr(BORDER_SUBTLE))
        .arg(scaled(3))
        .arg(qstr(accent), qstr(TEXT_MAIN))
        .arg(scaled(16))
        .arg(scaled(5))
        .arg(scaled(8));
}

// Its look follows the accent: restyle_accent sets it once the page is built.
QSlider* settings_slider(QWidget* parent, const char* name, int min, int max) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(min, max);
    slider->setFixedHeight(scaled(22));
    pass_wheel_to_page(slider);
    return slider;
}

// Empties the layout and its nested layouts, but keeps the outer one for reuse. takeAt gives up
// ownership of the item, so it is deleted here; for a nested layout the item is the layout itself,
// which is why it is emptied first. Widgets go through deleteLater, so they stay valid until
// control is back in the event loop.
void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        if (QLayout* inner = item->layout())
            clear_layout(inner);
        delete item;
    }
}

}  // namespace

// Turns a Qt key into the name used in hotkey strings, for example Key_F5 into "<f5>" and Key_G
// into "g". Letters and digits come from the key code and not from the text, which can be a
// control character while Ctrl is held. A plus sign is refused because combo_from_keys uses it as
// separator. A key without a name gives nullopt, which ends the recording with the invalid-hotkey
// text.
std::optional<std::string> listener_key_name(int qt_key, const QString& text) {
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)
        return std::string(1, static_cast<char>('a' + (qt_key - Qt::Key_A)));
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)
        return std::string(1, static_cast<char>('0' + (qt_key - Qt::Key_0)));
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
        return "<f" + std::to_string(qt_key - Qt::Key_F1 + 1) + ">";
    switch (qt_key) {
        case Qt::Key_Space:
            return std::string("<space>");
        case Qt::Key_Tab:
            return std::string("<tab>");
        // The main Return key and the keypad's Enter share one name, so a recorded hotkey does not
        // tell them apart.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return std::string("<enter>");
        case Qt::Key_Backspace:
            return std::string("<backspace>");
        case Qt::Key_Delete:
            return std::string("<delete>");
        case Qt::Key_Insert:
            return std::string("<insert>");
        case Qt::Key_Home:
            return std::string("<home>");
        case Qt::Key_End:
            return std::string("<end>");
        case Qt::Key_PageUp:
            return std::string("<page_up>");
        case Qt::Key_PageDown:
            return std::string("<page_down>");
        case Qt::Key_Up:
            return std::string("<up>");
        case Qt::Key_Down:
            return std::string("<down>");
        case Qt::Key_Left:
            return std::string("<left>");
        case Qt::Key_Right:
            return std::string("<right>");
        case Qt::Key_Pause:
            return std::string("<pause>");
        case Qt::Key_Print:
            return std::string("<print_screen>");
        default:
            break;
    }
    // Punctuation the listener reports as its own character.
    if (text.size() == 1 && text[0].unicode() > 0x20 && text[0].unicode() < 0x7F &&
        text[0] != QChar('+') && !text[0].isLetterOrNumber())
        return text.toStdString();
    return std::nullopt;
}

// Joins the held modifiers and the key with "+", in the fixed order ctrl, alt, shift, cmd, so the
// same keys give the same string however they were pressed. Ctrl and Alt with "g" give
// "<ctrl>+<alt>+g"; with no modifier the result is the key name alone.
std::string combo_from_keys(Qt::KeyboardModifiers modifiers, const std::string& key) {
    std::string combo;
    auto add = [&combo](const char* part) {
        if (!combo.empty())
            combo += '+';
        combo += part;
    };
    if (modifiers & Qt::ControlModifier)
        add("<ctrl>");
    if (modifiers & Qt::AltModifier)
        add("<alt>");
    if (modifiers & Qt::ShiftModifier)
        add("<shift>");
    if (modifiers & Qt::MetaModifier)
        add("<cmd>");
    add(key.c_str());
    return combo;
}

void rescale_widget_tree(QWidget* root, double new_scale) {
    if (root == nullptr)
        return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // What the widget was built with, recorded on its first rescale.
        if (!w->property("corvale_base_scale").isValid()) {
            // ui_scale() is taken as the scale the widget was built at. On a widget's first pass
            // it must therefore still return the old value: if it already returned new_scale, the
            // ratio would be 1 and nothing would change.
            w->setProperty("corvale_base_scale", ui_scale());
            w->setProperty("corvale_base_font", w->font().pointSizeF());
            w->setProperty("corvale_base_font_px", w->font().pixelSize());
            // A size counts as fixed only when minimum and maximum are equal and above zero.
            // Otherwise -1 is stored, and the tests for a positive value further down leave that
            // dimension alone, as with a widget that has just a minimum width.
            const bool fixed_w = w->minimumWidth() == w->maximumWidth() && w->minimumWidth() > 0;
            const bool fixed_h = w->minimumHeight() == w->maximumHeight() && w->minimumHeight() > 0;
            w->setProperty("corvale_base_w", fixed_w ? w->minimumWidth() : -1);
            w->setProperty("corvale_base_h", fixed_h ? w->minimumHeight() : -1);
            if (QLayout* l = w->layout()) {
                const QMargins m = l->contentsMargins();
                // The rectangle is only a container for four numbers: its width and height hold
                // the right and bottom margins, and they are read back in the same order below.
                w->setProperty("corvale_base_margins",
                               QRect(m.left(), m.top(), m.right(), m.bottom()));
                w->setProperty("corvale_base_spacing", l->spacing());
            }
        }
        const double ratio = new_scale / w->property("corvale_base_scale").toDouble();
        auto px = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
        // Only fonts a widget set itself: inherited ones follow their parent.
        if (w->testAttribute(Qt::WA_SetFont)) {
            QFont f = w->font();
            // A font sized in points reports -1 as its pixel size and the other way round, so just
            // one of the two stored values is positive, and the font stays in the unit it was set
            // in.
            const double pt = w->property("corvale_base_font").toDouble();
            const int fpx = w->property("corvale_base_font_px").toInt();
            if (pt > 0)
                f.setPointSizeF(pt * ratio);
            else if (fpx > 0)
                f.setPixelSize(std::max(1, px(fpx)));
            w->setFont(f);
        }
        // The floor of one pixel keeps a small fixed size from rounding to zero at a low scale.
        if (const int bw = w->property("corvale_base_w").toInt(); bw > 0)
            w->setFixedWidth(std::max(1, px(bw)));
        if (const int bh = w->property("corvale_base_h").toInt(); bh > 0)
            w->setFixedHeight(std::max(1, px(bh)));
        if (QLayout* l = w->layout(); l && w->property("corvale_base_margins").isValid()) {
            const QRect m = w->property("corvale_base_margins").toRect();
            l->setContentsMargins(px(m.x()), px(m.y()), px(m.width()), px(m.height()));
            const int sp = w->property("corvale_base_spacing").toInt();
            // A negative spacing means the layout takes it from the style, so it is not
            // overwritten with a number.
            if (sp >= 0)
                l->setSpacing(px(sp));
        }
    }
    root->updateGeometry();
    root->update();
}

// Builds all the pages up front, with every widget a child of this one. ctx_.settings is called
// without a test while the pages are built, so it must be set; callbacks such as save_settings and
// accent may be empty. If the parent already has a layout, the pane adds itself to it.
SettingsScreens::SettingsScreens(QWidget* parent, SettingsContext context,
                                 std::function<void()> on_done)
    : QWidget(parent), ctx_(std::move(context)), on_done_(std::move(on_done)) {
    setObjectName("settings_content");
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent != nullptr && parent->layout() != nullptr)
        parent->layout()->addWidget(this);
    // 1. The Account tab's data is fresh next time.
    if (ctx_.refresh_account)
        ctx_.refresh_account();
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 2. Title and Done.
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    QLabel* title =
        make_label(this, QStringLiteral("Settings"), "Segoe UI", 17, true, qcolor(TEXT_MAIN));
    title->setObjectName("settings_title");
    top->addWidget(title);
    top->addStretch(1);
    done_ = new FocusedButton(this, QStringLiteral("Done"), [this] {
        // Leave the click before the content may go away.
        QTimer::singleShot(0, this, [this] {
            if (on_done_)
                on_done_();
        });
    });
    done_->setObjectName("settings_done");
    done_->setFixedSize(scaled(74), scaled(32));
    done_->set_radius(8);
    done_->set_colors(qcolor(FOCUSED_PANEL_RAISED), qcolor(FOCUSED_ACTIVE_HOVER),
                      qcolor(TEXT_MAIN));
    set_outline(done_, 1, qcolor(FOCUSED_LINE));
    done_->setFont(scaled_font("Segoe UI", 10, true));
    bind_focus_ring(done_, accent);
    top->addWidget(done_);
    layout->addLayout(top);
    layout->addSpacing(scaled(12));

    // 4. The tab view.
    auto* bar = new FocusedFrame(this, qcolor(FOCUSED_SHELL), 9);
    bar->setObjectName("settings_tab_bar");
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(scaled(3), scaled(3), scaled(3), scaled(3));
    bar_row->setSpacing(scaled(2));
    // tabs_ is filled in the order of SETTINGS_TABS, and the loop further down adds the pages in
    // that same order. select_tab relies on this, using a position in tabs_ as the page index.
    for (const char* name : SETTINGS_TABS) {
        const std::string key = name;
        auto* b = new FocusedButton(bar, QString::fromUtf8(name), [this, key] { select_tab(key); });
        // Spaces become underscores, so "Linked Accounts" is found as
        // settings_tab_Linked_Accounts.
        b->setObjectName(QString("settings_tab_%1").arg(QString::fromUtf8(name)).replace(' ', '_'));
        b->set_radius(7);
        b->setFont(scaled_font("Segoe UI", 10, true));
        b->setFixedHeight(scaled(28));
        // The five share the bar alike and give way with the pane: held at their text's width
        // they kept the pane wider than the smallest panel, cut at its edge. A name that does
        // not fit ends in "…" (the tooltip gives it whole).
        b->setMinimumWidth(scaled(24));
        const QString label = QString::fromUtf8(name);
        bind_autofit_button(
            b, [label] { return label; },
            [guard = QPointer<FocusedButton>(b)] {
                return guard.isNull() ? 0 : guard->width() - 2 * scaled(4);
            },
            "Segoe UI", 10, "bold");
        bind_focus_ring(b, accent);
        bind_tooltip(b, QString::fromUtf8(name), QString::fromUtf8(name) + " settings");
        bar_row->addWidget(b, 1);
        tabs_.emplace_back(key, b);
    }
    layout->addWidget(bar);
    layout->addSpacing(scaled(6));
    stack_ = new QStackedWidget(this);
    stack_->setAttribute(Qt::WA_TranslucentBackground);
    layout->addWidget(stack_, 1);

    for (const char* name : SETTINGS_TABS) {
        auto* page = new QWidget(stack_);
        page->setObjectName(
            QString("settings_page_%1").arg(QString::fromUtf8(name)).replace(' ', '_'));
        page->setAttribute(Qt::WA_TranslucentBackground);
        const std::string key = name;
        // The name picks the builder, and whatever is not matched here gets the hotkey page. A new
        // entry in SETTINGS_TABS therefore needs its own branch.
        if (key == "Account") {
            account_ = new AccountTab(
                page, AccountTabContext{ctx_.account, ctx_.update_display_name,
                                        ctx_.randomize_display_name, ctx_.log_out, ctx_.accent});
        } else if (key == "Appearance") {
            build_appearance(page);
        } else if (key == "Features") {
            build_features(page);
        } else if (key == "Linked Accounts") {
            linked_ = new LinkedAccountsTab(
                page, LinkedAccountsContext{ctx_.api, ctx_.open_url, ctx_.accent});
        } else {
            build_hotkey(page);
        }
        stack_->addWidget(page);
    }

    // 3. The version line.
    layout->addSpacing(scaled(6));
    QLabel* version =
        make_label(this, "Corvale v" + qstr(APP_VERSION), "Segoe UI", 10, false, qcolor(TEXT_DIM));
    version->setObjectName("settings_version");
    layout->addWidget(version);
    apply_tab_look();
    // End-to-end tests find the controls by these names.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            w->setProperty("probe_name", w->objectName());
}

// If the pane goes away in the middle of a recording, the keyboard grab is given back here, since
// finish_recording will no longer run.
SettingsScreens::~SettingsScreens() {
    if (recording_)
        releaseKeyboard();
}

// Returns null for a name that is not among the tabs.
FocusedButton* SettingsScreens::tab_button(const std::string& name) const {
    for (const auto& [k, b] : tabs_)
        if (k == name)
            return b;
    return nullptr;
}

// An unknown name leaves both the selection and the shown page as they were; the bar is merely
// coloured again.
void SettingsScreens::select_tab(const std::string& name) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].first == name) {
            selected_ = name;
            stack_->setCurrentIndex(static_cast<int>(i));
        }
    }
    apply_tab_look();
}

std::string SettingsScreens::selected_tab() const {
    return selected_;
}

// Colours the bar from selected_ and the current accent, so it has to run after either changes.
// The tab_selected property carries the same state for code that cannot read it from the colours.
void SettingsScreens::apply_tab_look() {
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    for (const auto& [k, b] : tabs_) {
        const bool on = k == selected_;
        b->set_colors(on ? qcolor(accent) : QColor(Qt::transparent),
                      on ? qcolor(_darken_hex(accent)) : qcolor(FOCUSED_PANEL_RAISED),
                      qcolor(on ? TEXT_MAIN : TEXT_DIM));
        b->setProperty("tab_selected", on);
    }
}

// Asks for the accent afresh and repaints what depends on it: the tab bar, the view buttons, both
// sliders and the buttons carrying the settings_accent property. It also marks the chosen default
// view, so _set_default_view calls it as well. The sliders are tested for null because they exist
// only once the Appearance page has created them.
void SettingsScreens::restyle_accent() {
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    apply_tab_look();
    // Anything but "expanded" opens the compact view.
    const std::string shown =
        settings_text(ctx_.settings(), "default_panel_view", "compact") == "expanded" ? "expanded"
                                                                                      : "compact";
    for (const auto& [view, b] : view_buttons_) {
        const bool on = view == shown;
        b->set_colors(on ? qcolor(accent) : qcolor(CARD_BG),
                      on ? qcolor(_darken_hex(accent)) : qcolor(SURFACE_RAISED),
                      qcolor(on ? TEXT_MAIN : TEXT_DIM));
    }
    const QString slider = slider_style(accent);
    if (alpha_slider_)
        alpha_slider_->setStyleSheet(slider);
    if (text_size_slider_)
        text_size_slider_->setStyleSheet(slider);
    for (auto* b : findChildren<FocusedButton*>())
        if (b->property("settings_accent").toBool())
            b->set_colors(qcolor(accent), qcolor(_darken_hex(accent)), qcolor(TEXT_MAIN));
}

QWidget* SettingsScreens::build_appearance(QWidget* page) {
    QWidget* content = scroll_page(page);
    auto* col = column(content);
    // This reference is used only while the page is being built. The handlers call ctx_.settings()
    // again each time instead of keeping it.
    json& settings = ctx_.settings();
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);

    // Default View.
    col->addWidget(section_title(content, QStringLiteral("Default View")));
    col->addWidget(note(content,
                        QStringLiteral("Which view opens when you press the hotkey or click the "
                                       "pill, if neither is already open."),
                        10, true, 340));
    auto* seg = new QHBoxLayout();
    seg->setSpacing(scaled(4));
    for (const auto& [view, label] :
         {std::pair<std::string, const char*>{"compact", "Compact"}, {"expanded", "Expanded"}}) {
        // The view name is copied into the handler, because the list the loop runs over is gone by
        // the time the button is clicked.
        auto* b = card_button(
            content, QString::fromUtf8(label), [this, v = view] { _set_default_view(v); }, 110);
        b->setObjectName(QString("default_view_%1").arg(QString::fromStdString(view)));
        seg->addWidget(b);
        view_buttons_.emplace_back(view, b);
    }
    seg->addStretch(1);
    col->addLayout(seg);

    // Accent Color.
    col->addSpacing(scaled(6));
    col->addWidget(section_title(content, QStringLiteral("Accent Color")));
    auto* swatches = new QHBoxLayout();
    swatches->setSpacing(scaled(3));
    for (const auto& preset : ACCENT_PRESETS) {
        const std::string value(preset.value);
        auto* s = new FocusedButton(content, {}, [this, value] { _set_accent(value); });
        s->setObjectName(QString("accent_swatch_%1").arg(qstr(preset.label)));
        s->setFixedSize(scaled(28), scaled(28));
        s->set_radius(14);
        s->set_colors(qcolor(value), qcolor(value), qcolor(TEXT_MAIN));
        bind_focus_ring(s, accent);
        bind_tooltip(s, qstr(preset.label));
        swatches->addWidget(s);
    }
    swatches->addStretch(1);
    col->addLayout(swatches);

    // Transparency.
    col->addSpacing(scaled(6));
    title_with_value(col, content, QStringLiteral("Transparency"), &alpha_value_);
    alpha_value_->setObjectName("alpha_value");
    alpha_slider_ = settings_slider(content, "alpha_slider", 0, ALPHA_STEPS);
    const double alpha = settings_alpha(settings);
    // Maps the range from MIN_ALPHA to MAX_ALPHA onto 0 to 1000, so an alpha halfway between them
    // sets the slider to 500; the handler below does the reverse. The value is set before
    // valueChanged is connected, so that opening the page neither applies nor saves anything.
    alpha_slider_->setValue(
        static_cast<int>(std::lround((alpha - MIN_ALPHA) / (MAX_ALPHA - MIN_ALPHA) * ALPHA_STEPS)));
    alpha_value_->setText(QString::fromStdString(alpha_percent_text(alpha)));
    connect(alpha_slider_, &QSlider::valueChanged, this, [this](int v) {
        _on_alpha_moved(MIN_ALPHA + (MAX_ALPHA - MIN_ALPHA) * v / ALPHA_STEPS);
    });
    col->addWidget(alpha_slider_);

    // UI Text Size.
    col->addSpacing(scaled(6));
    title_with_value(col, content, QStringLiteral("UI Text Size"), &text_size_value_);
    text_size_value_->setObjectName("text_size_value");
    text_size_slider_ = settings_slider(content, "text_size_slider", MIN_FONT_SIZE, MAX_FONT_SIZE);
    // A click beside the handle or a Page key moves by one size; Qt's default page step is 10.
    text_size_slider_->setPageStep(1);
    // Remembered so that _on_text_size_moved can tell a real change from a repeated value. It is
    // set, like the slider, before the signal is connected.
    text_size_ = settings_font_size(settings);
    text_size_slider_->setValue(text_size_);
    text_size_value_->setText(QString::number(text_size_));
    connect(text_size_slider_, &QSlider::valueChanged, this,
            [this](int v) { _on_text_size_moved(v); });
    col->addWidget(text_size_slider_);

    // Launcher style.
    col->addSpacing(scaled(6));
    col->addWidget(section_title(content, QStringLiteral("Launcher Style")));
    QComboBox* style_menu = option_menu(content, 200, accent);
    style_menu->setObjectName("launcher_style_menu");
    const std::string style = settings_text(settings, "pill_style", "ondra_rune");
    // The menu shows the name and carries the key as item data; the handler stores the key.
    for (const auto& s : LAUNCHER_STYLES) {
        style_menu->addItem(QString::fromUtf8(s.name), QString::fromUtf8(s.key));
        if (style == s.key)
            style_menu->setCurrentIndex(style_menu->count() - 1);
    }
    // Qt selects the first entry when it is added to an empty menu, so without this an unknown key
    // would show "Varn Mark". The index is tied to the table: position 1 must stay ondra_rune, the
    // same default that settings_text is given above.
    if (style_menu->currentData().toString().toStdString() != style)
        style_menu->setCurrentIndex(1);  // an unknown key shows the default style
    // activated fires for a choice made by the user and not for setCurrentIndex, so selecting the
    // stored style above does not write the settings.
    connect(style_menu, &QComboBox::activated, this, [this, style_menu](int index) {
        ctx_.settings()["pill_style"] = style_menu->itemData(index).toString().toStdString();
        if (ctx_.save_settings)
            ctx_.save_settings();
        if (ctx_.apply_launcher_settings)
            ctx_.apply_launcher_settings();
    });
    col->addWidget(style_menu);
    col->addStretch(1);
    // Gives the sliders and view buttons their first look; it has to come after they are created.
    restyle_accent();
    return content;
}

// Any value other than "expanded" is stored as "compact", the same rule restyle_accent uses when
// reading it. The setting is written before the restyle, which takes the button to highlight from
// there.
void SettingsScreens::_set_default_view(const std::string& view) {
    ctx_.settings()["default_panel_view"] = view == "expanded" ? "expanded" : "compact";
    if (ctx_.save_settings)
        ctx_.save_settings();
    restyle_accent();
}

// Writes no setting itself and leaves that to the callback. restyle_accent then reads
// ctx_.accent() again, so the new colour shows only if the callback has updated it by the time it
// returns.
void SettingsScreens::_set_accent(const std::string& color) {
    if (ctx_.set_accent)
        ctx_.set_accent(color);
    restyle_accent();
}

// Runs on every step of a drag, so the window follows the slider and the settings are saved each
// time. The value is clamped first, so the setting, the label and the window get the same number.
void SettingsScreens::_on_alpha_moved(double value) {
    const double alpha = clamp_alpha(value);
    ctx_.settings()["alpha"] = alpha;
    if (alpha_value_)
        alpha_value_->setText(QString::fromStdString(alpha_percent_text(alpha)));
    if (ctx_.set_window_alpha)
        ctx_.set_window_alpha(alpha);
    if (ctx_.save_settings)
        ctx_.save_settings();
}

void SettingsScreens::_on_text_size_moved(double value) {
    const int size = clamp_font_size(value);
    ctx_.settings()["font_size"] = size;
    if (text_size_value_)
        text_size_value_->setText(QString::number(size));
    // set_text_size is called only when the size really differs. text_size_ is updated before the
    // call, so coming back here with the same size from inside the callback would not call it a
    // second time.
    if (size != text_size_) {
        text_size_ = size;
        if (ctx_.set_text_size)
            ctx_.set_text_size(size);
    }
    if (ctx_.save_settings)
        ctx_.save_settings();
}

QWidget* SettingsScreens::build_features(QWidget* page) {
    QWidget* content = scroll_page(page);
    auto* col = column(content);
    json& settings = ctx_.settings();
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    // The handlers capture this by value. It holds nothing but `this`, so the copies stay usable
    // after the function has returned.
    auto save = [this] {
        if (ctx_.save_settings)
            ctx_.save_settings();
    };

    // Floating Pill.
    col->addWidget(section_title(content, QStringLiteral("Floating Pill")));
    col->addWidget(
        note(content, QStringLiteral("A small always-on-screen indicator, draggable anywhere - "
                                     "click it to open the panel instead of only the hotkey.")));
    QCheckBox* pill = switch_box(content, QStringLiteral("Show floating pill"),
                                 settings_flag(settings, "floating_pill_enabled", true), accent);
    pill->setObjectName("floating_pill_switch");
    // Connected after switch_box has been given the stored state, so showing that state does not
    // count as a change. The setting is written before apply_launcher_settings is called, so the
    // callback can read the new value.
    connect(pill, &QCheckBox::toggled, this, [this, save](bool on) {
        ctx_.settings()["floating_pill_enabled"] = on;
        save();
        if (ctx_.apply_launcher_settings)
            ctx_.apply_launcher_settings();
    });
    col->addWidget(pill);
    col->addWidget(note(content, QStringLiteral("Launcher position")));
    col->addWidget(
        note(content, QStringLiteral("The launcher snaps to one of eight safe screen anchors "
                                     "after dragging. Pick an anchor that stays clear of your "
                                     "game's HUD.")));
    auto* grid = new QGridLayout();
    grid->setSpacing(scaled(4));
    int i = 0;
    for (const auto& a : LAUNCHER_ANCHORS) {
        const std::string anchor = a.anchor;
        auto* b = card_button(content, QString::fromUtf8(a.label), [this, anchor, save] {
            ctx_.settings()["pill_anchor"] = anchor;
            save();
            if (ctx_.apply_launcher_settings)
                ctx_.apply_launcher_settings();
        });
        b->setObjectName(QString("anchor_%1").arg(QString::fromUtf8(a.anchor)));
        // Fills the grid row by row, three to a row: the sixth anchor has i = 5 and lands in row
        // 1, column 2, counted from zero. The order of LAUNCHER_ANCHORS thus decides the placing.
        grid->addWidget(b, i / 3, i % 3);
        grid->setColumnStretch(i % 3, 1);
        ++i;
    }
    col->addLayout(grid);
    col->addWidget(rule(content));

    // Open Links In.
    col->addWidget(section_title(content, QStringLiteral("Open Links In")));
    col->addWidget(note(content, QStringLiteral("The chosen browser opens source links and update "
                                                "notifications.")));
    browser_menu_ = option_menu(content, 200, accent);
    browser_menu_->setObjectName("browser_menu");
    const std::string stored_browser =
        platform::normalize_browser_preference(settings_text(settings, "preferred_browser", ""));
    // The stored value and each option go through the same normalisation before they are compared,
    // so a stored spelling that differs from the menu text can still match. If none matches, no
    // entry is picked here and the menu keeps its first one.
    for (std::string_view option : platform::BROWSER_OPTIONS) {
        browser_menu_->addItem(qstr(option));
        if (platform::normalize_browser_preference(option) == stored_browser)
            browser_menu_->setCurrentIndex(browser_menu_->count() - 1);
    }
    connect(browser_menu_, &QComboBox::activated, this, [this, save](int index) {
        ctx_.settings()["preferred_browser"] = browser_menu_->itemText(index).toStdString();
        save();
    });
    col->addWidget(browser_menu_);
    col->addWidget(rule(content));

    // Capture Source.
    col->addWidget(section_title(content, QStringLiteral("Capture Source")));
    col->addWidget(
        note(content, QStringLiteral("Which screen gets captured for 'Include screen' - "
                                     "auto-detect picks whichever monitor your game window is "
                                     "on.")));
    capture_menu_ = option_menu(content, 260, accent);
    capture_menu_->setObjectName("capture_menu");
    const std::vector<MonitorEntry> monitors =
        ctx_.list_monitors ? ctx_.list_monitors() : std::vector<MonitorEntry>{};
    // The key is tested first because reading a missing one through a non-const json would add it
    // to the settings. An absent key counts as "auto", as in _refresh_capture_preview.
    const json stored_monitor =
        settings.contains("capture_monitor") ? settings["capture_monitor"] : json("auto");
    // The selection and the entries are built from the same monitor list, so the texts can be
    // compared directly.
    const std::string shown = capture_menu_selection(stored_monitor, monitors);
    for (const auto& entry : capture_menu_entries(monitors)) {
        capture_menu_->addItem(QString::fromStdString(entry));
        if (entry == shown)
            capture_menu_->setCurrentIndex(capture_menu_->count() - 1);
    }
    connect(capture_menu_, &QComboBox::activated, this, [this](int index) {
        _on_capture_source_chosen(capture_menu_->itemText(index).toStdString());
    });
    col->addWidget(capture_menu_);
    preview_caption_ = note(content, QStringLiteral("Seeing: \u2026"));
    preview_caption_->setObjectName("preview_caption");
    col->addWidget(preview_caption_);
    auto* box = new QLabel(content);
    box->setObjectName("preview_box");
    box->setFixedSize(scaled(232), scaled(130));
    box->setAlignment(Qt::AlignCenter);
    box->setFont(scaled_font("Segoe UI", 10));
    box->setStyleSheet(QString("QLabel { background: %1; color: %2; border-radius: %3px; }")
                           .arg(qstr(ANSWER_BG), qstr(TEXT_DIM))
                           .arg(scaled(14)));
    box->setText(QStringLiteral("Loading preview\u2026"));
    preview_box_ = box;
    col->addWidget(box);

    // Speech output.
    QCheckBox* tts = switch_box(content, QStringLiteral("Read answers aloud (TTS)"),
                                settings_flag(settings, "tts_enabled", false), accent);
    tts->setObjectName("tts_switch");
    connect(tts, &QCheckBox::toggled, this, [this, save](bool on) {
        ctx_.settings()["tts_enabled"] = on;
        save();
    });
    col->addWidget(tts);
    col->addWidget(note(content,
                        QStringLiteral("Ondrel uses an AI-generated warm, confident voice. Falls "
                                       "back to your system voice offline."),
                        9, true, 380));

    // Voice input.
    col->addWidget(section_title(content, QStringLiteral("Voice Input (Prototype)")));
    QCheckBox* wake =
        switch_box(content, QString::fromUtf8("Enable \u2018Hey Ondrel\u2019 wake word"),
                   settings_flag(settings, "voice_wake_enabled", false), accent);
    wake->setObjectName("wake_switch");
    connect(wake, &QCheckBox::toggled, this, [this, save](bool on) {
        ctx_.settings()["voice_wake_enabled"] = on;
        save();
        // Called after the flag has been stored and saved, with the new state, so listening starts
        // or stops without a restart of the pane.
        if (ctx_.set_wake_listening)
            ctx_.set_wake_listening(on);
    });
    col->addWidget(wake);
    col->addWidget(note(content,
                        QStringLiteral("Prototype: speech recognition runs locally. Use the "
                                       "microphone button in Chat for one spoken question."),
                        9, true, 380));

    QCheckBox* stats = switch_box(content, QStringLiteral("Show system stats (CPU/RAM/GPU)"),
                                  settings_flag(settings, "system_overlay_enabled", false), accent);
    stats->setObjectName("stats_switch");
    connect(stats, &QCheckBox::toggled, this, [this, save](bool on) {
        // With the callback set, the handler passes the whole change to it and writes nothing
        // itself. Only without one does it store the flag and save.
        if (ctx_.toggle_system_overlay) {
            ctx_.toggle_system_overlay(on);
        } else {
            ctx_.settings()["system_overlay_enabled"] = on;
            save();
        }
    });
    col->addWidget(stats);

    // Game Detection.
    col->addWidget(section_title(content, QStringLiteral("Game Detection")));
    QCheckBox* detect =
        switch_box(content, QStringLiteral("Auto-detect the game I'm playing"),
                   settings_flag(settings, "auto_detect_game_enabled", true), accent);
    detect->setObjectName("auto_detect_switch");
    connect(detect, &QCheckBox::toggled, this, [this, save](bool on) {
        ctx_.settings()["auto_detect_game_enabled"] = on;
        save();
        // Switching detection on passes on the last known game at once instead of waiting for the
        // next detection. Switching it off just stores the flag, so this handler leaves the
        // current game as it is.
        if (on && ctx_.set_detected_game && ctx_.last_known_game)
            ctx_.set_detected_game(ctx_.last_known_game());
    });
    col->addWidget(detect);
    col->addWidget(note(content,
                        QStringLiteral("Turn this off to ask about a game you're not currently "
                                       "playing - pick or type any game name right on the panel "
                                       "instead."),
                        10, true, 340));

    // Remembered Games.
    games_section_ = new QWidget(content);
    games_section_->setObjectName("remembered_games");
    games_section_->setAttribute(Qt::WA_TranslucentBackground);
    // Must stay a QVBoxLayout: _build_remembered_games_section casts to that type without
    // checking.
    auto* games_layout = new QVBoxLayout(games_section_);
    games_layout->setContentsMargins(0, scaled(6), 0, 0);
    games_layout->setSpacing(scaled(4));
    col->addWidget(games_section_);
    _build_remembered_games_section();
    col->addStretch(1);

    // One timer, so a source change never leaves a second refresh cycle running.
    preview_timer_ = new QTimer(this);
    preview_timer_->setSingleShot(true);
    connect(preview_timer_, &QTimer::timeout, this, [this] { _refresh_capture_preview(); });
    // The preview starts once the event loop runs.
    QTimer::singleShot(0, this, [this] { _refresh_capture_preview(); });
    return content;
}

// Asks for the monitors again, as they may have changed since the menu was filled, and turns the
// chosen text into the value to store. The setting is written before the preview is refreshed,
// because the refresh reads its source from there.
void SettingsScreens::_on_capture_source_chosen(const std::string& entry) {
    const std::vector<MonitorEntry> monitors =
        ctx_.list_monitors ? ctx_.list_monitors() : std::vector<MonitorEntry>{};
    ctx_.settings()["capture_monitor"] = capture_value_for_entry(entry, monitors);
    if (ctx_.save_settings)
        ctx_.save_settings();
    if (ctx_.refresh_capture_hint)
        ctx_.refresh_capture_hint();
    _refresh_capture_preview();
}

// Starts one capture, and its result arms the timer for the next. While one is in flight a further
// call does nothing: the running capture compares its source with the setting when it ends, so a
// change made meanwhile is still picked up. Without a capture callback the box keeps its loading
// text.
void SettingsScreens::_refresh_capture_preview() {
    if (!preview_box_ || preview_in_flight_ || !ctx_.capture_preview || !preview_timer_)
        return;
    const json& settings = ctx_.settings();
    const json monitor =
        settings.contains("capture_monitor") ? settings["capture_monitor"] : json("auto");
    preview_in_flight_ = true;
    ++preview_started_;
    // Cancels the waiting refresh when this call came from a source change, so that the old timer
    // does not fire on top of the new cycle.
    preview_timer_->stop();
    // The work gets its own copies of the callback and the source and does not reach into this
    // object. The source is also copied into the second lambda, to be compared with the setting
    // when the result arrives.
    run_then(
        this, "settings-preview",
        [capture = ctx_.capture_preview, monitor] { return capture(monitor); },
        [monitor](SettingsScreens& self_ref, CapturePreview result) {
            auto* self = &self_ref;
            // Cleared first; otherwise the call for a changed source below would return at once
            // and the preview would stop.
            self->preview_in_flight_ = false;
            if (!self->preview_box_)
                return;
            const json& now = self->ctx_.settings();
            const json current =
                now.contains("capture_monitor") ? now["capture_monitor"] : json("auto");
            if (current != monitor) {
                // The source changed while this one was taken: a new one for the new source.
                self->_refresh_capture_preview();
                return;
            }
            if (result.thumbnail && !result.thumbnail->isNull()) {
                self->preview_caption_->setText(QString::fromStdString("Seeing: " + result.label));
                self->preview_box_->setText({});
                self->preview_box_->setPixmap(QPixmap::fromImage(*result.thumbnail));
            } else {
                self->preview_caption_->setText(QStringLiteral("Seeing: nothing right now"));
                self->preview_box_->setPixmap({});
                self->preview_box_->setText(QStringLiteral("Preview unavailable"));
            }
            // Reached after a failed capture too, so the preview recovers by itself. The wait
            // begins when the result is in: with an interval of 5000 ms and captures of 1000 ms,
            // they start about 6000 ms apart.
            self->preview_timer_->start(self->ctx_.preview_interval_ms);
        });
}

// Empties the section and fills it from a fresh list, so it can be called as often as the list
// changes. With no games, or no callback to list them, a note takes the place of the rows.
void SettingsScreens::_build_remembered_games_section() {
    if (games_section_ == nullptr)
        return;
    auto* layout = static_cast<QVBoxLayout*>(games_section_->layout());
    clear_layout(layout);
    layout->addWidget(section_title(games_section_, QStringLiteral("Remembered Games")));
    const std::vector<std::string> games =
        ctx_.list_known_games ? ctx_.list_known_games() : std::vector<std::string>{};
    if (games.empty()) {
        QLabel* none = note(games_section_,
                            QStringLiteral("No games remembered yet - one is saved automatically "
                                           "the first time you ask about a newly-detected game."),
                            10, true, 340);
        none->setObjectName("no_games_note");
        layout->addWidget(none);
        return;
    }
    for (const auto& game : games) {
        auto* row = new QWidget(games_section_);
        row->setObjectName("remembered_game_row");
        row->setAttribute(Qt::WA_TranslucentBackground);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        QLabel* name =
            make_label(row, QString::fromStdString(game), "Segoe UI", 11, false, qcolor(TEXT_MAIN));
        // Plain text shows a game name exactly as stored, even if it contains something that looks
        // like markup.
        name->setTextFormat(Qt::PlainText);
        r->addWidget(name, 1);
        // Forgetting rebuilds the section and deletes this very button, so the work is put off
        // until its click handler has returned. The name is captured by value because the list it
        // comes from is local.
        auto* forget = new FocusedButton(row, QStringLiteral("Forget"), [this, game] {
            QTimer::singleShot(0, this, [this, game] { _forget_game(game); });
        });
        forget->setObjectName("forget_button");
        forget->setFixedSize(scaled(60), scaled(22));
        forget->setFont(scaled_font("Segoe UI", 9));
        forget->set_radius(6);
        forget->set_colors(QColor(Qt::transparent), qcolor(BORDER_SUBTLE), qcolor(TEXT_DIM));
        bind_focus_ring(forget);
        r->addWidget(forget);
        layout->addWidget(row);
    }
}

// The profile is removed before the section is rebuilt, since the rebuild asks for the list again.
// If the forgotten game is also the detected one, "General" takes its place.
void SettingsScreens::_forget_game(const std::string& game) {
    if (ctx_.forget_profile)
        ctx_.forget_profile(game);
    if (ctx_.detected_game && ctx_.set_detected_game && ctx_.detected_game() == game)
        ctx_.set_detected_game("General");
    _build_remembered_games_section();
}

QWidget* SettingsScreens::build_hotkey(QWidget* page) {
    QWidget* content = scroll_page(page);
    auto* col = column(content);
    col->addWidget(section_title(content, QStringLiteral("Overlay Hotkey")));
    const std::string current = ctx_.hotkey ? ctx_.hotkey() : std::string(DEFAULT_HOTKEY);
    hotkey_line_ =
        note(content, QString::fromStdString("Current: " + format_hotkey_display(current)));
    hotkey_line_->setObjectName("hotkey_line");
    col->addWidget(hotkey_line_);
    auto* grid = new QGridLayout();
    grid->setSpacing(scaled(4));
    int i = 0;
    for (const auto& preset : HOTKEY_PRESETS) {
        const std::string combo(preset.value);
        auto* b = card_button(content, qstr(preset.label), [this, combo] { _apply_hotkey(combo); });
        // Named by position, so changing the order of HOTKEY_PRESETS moves these names to other
        // combinations. The same index fills the grid two to a row: i = 3 lands in row 1, column
        // 1.
        b->setObjectName(QString("hotkey_preset_%1").arg(i));
        grid->addWidget(b, i / 2, i % 2);
        grid->setColumnStretch(i % 2, 1);
        ++i;
    }
    col->addLayout(grid);
    record_button_ =
        card_button(content, QStringLiteral("Record a new hotkey"), [this] { _start_recording(); });
    record_button_->setObjectName("hotkey_record");
    col->addWidget(record_button_);
    col->addWidget(note(content, QStringLiteral("Ctrl+Alt+G always works as a permanent backup, no "
                                                "matter what custom hotkey you set.")));
    col->addStretch(1);
    return content;
}

// Serves both the presets and a finished recording. An unusable combination only changes the line
// of text, and the hotkey in use stays. After setting, the hotkey is read back, so the line shows
// what is really in effect; without a getter it shows the combination asked for.
void SettingsScreens::_apply_hotkey(const std::string& combo) {
    if (!usable_hotkey(combo)) {
        hotkey_line_->setText(qstr(INVALID_HOTKEY_TEXT));
        return;
    }
    if (ctx_.set_hotkey)
        ctx_.set_hotkey(combo);
    const std::string now = ctx_.hotkey ? ctx_.hotkey() : combo;
    hotkey_line_->setText(QString::fromStdString("Current: " + format_hotkey_display(now)));
}

void SettingsScreens::_start_recording() {
    if (recording_)
        return;
    // Set before the filter is installed, because eventFilter lets everything through while it is
    // false. The test above also keeps a second call from installing the filter and grabbing the
    // keyboard again.
    recording_ = true;
    record_button_->setText(QStringLiteral("Press the new combination\u2026 (Esc cancels)"));
    // Every key goes here until a combination is complete.
    qApp->installEventFilter(this);
    grabKeyboard();
}

// Undoes everything _start_recording set up, and only then applies the combination, so the hotkey
// is changed with the keyboard already released. nullopt ends the recording without touching the
// hotkey or its line; a caller that wants to show a message sets it afterwards.
void SettingsScreens::finish_recording(const std::optional<std::string>& combo) {
    recording_ = false;
    qApp->removeEventFilter(this);
    releaseKeyboard();
    record_button_->setText(QStringLiteral("Record a new hotkey"));
    if (combo)
        _apply_hotkey(*combo);
}

// While recording, it sees the application's events before their targets do. Returning true
// swallows key presses and releases, so the keys being recorded trigger nothing else; other
// events, such as mouse clicks, pass through. Recording ends with the first key that is not a
// modifier, or when all modifiers are let go without one.
bool SettingsScreens::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key still held down from before, such as the one that pressed the record button, keeps
        // sending repeats, which must not be taken for the new combination.
        if (key->isAutoRepeat())
            return true;
        // Only a bare Esc cancels silently. With a modifier it goes on to listener_key_name, which
        // has no name for it, and ends in the invalid-hotkey text.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            finish_recording(std::nullopt);
            return true;
        }
        const int k = key->key();
        if (k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt || k == Qt::Key_Meta ||
            k == Qt::Key_AltGr || k == Qt::Key_Super_L || k == Qt::Key_Super_R)
            return true;  // a modifier alone completes nothing yet
        const auto name = listener_key_name(k, key->text());
        if (!name) {
            finish_recording(std::nullopt);
            hotkey_line_->setText(qstr(INVALID_HOTKEY_TEXT));
            return true;
        }
        // Ctrl, Shift and F5 arrive here as the name "<f5>" and become "<ctrl>+<shift>+<f5>".
        finish_recording(combo_from_keys(key->modifiers(), *name));
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Every modifier let go with no other key: only modifiers were pressed.
        const int k = key->key();
        const bool modifier =
            k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt || k == Qt::Key_Meta;
        // Asks for the keys held at this moment. With Ctrl and Shift down, letting go of Shift
        // leaves Ctrl and recording goes on; letting go of Ctrl as well leaves none and ends it.
        if (modifier &&
            (QApplication::queryKeyboardModifiers() &
             (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
            finish_recording(std::nullopt);
            hotkey_line_->setText(qstr(INVALID_HOTKEY_TEXT));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvale
