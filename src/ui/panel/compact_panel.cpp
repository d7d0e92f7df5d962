/*
 * Builds the compact window and runs it through callbacks held in `ctx_`. The constructor stacks a
 * header band, an optional welcome card, a navigation row and the pages inside one shell widget,
 * and that order of calls is also their order on screen. Chat is built at once; the other pages
 * are built on their first selection and refreshed on later ones. The settings pane shares the
 * pages' area, so one is hidden while the other shows. Header and grip lie outside the layout and
 * are placed again by hand whenever the window or shell changes size.
 */
#include "ui/panel/compact_panel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/components/compact_shell.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_icons.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/tooltip.h"
#include "ui/components/ui_scale.h"
#include "ui/panel/ask_tab.h"
#include "ui/panel/panel_header.h"
#include "ui/panel/panel_resize.h"
#include "ui/panel/window_transparency.h"

namespace corvale {

namespace {

// What a navigation button needs: the icon name it is drawn from, and the title and detail of its
// tooltip. The pointers refer to string literals, so nothing has to own or free them.
struct PageInfo {
    const char* icon;
    const char* title;
    const char* detail;
};

// Keyed by page name, the same string that keys the buttons, the loaded flags and the page
// builders. `build_nav` and `apply_nav_look` read it with `at()`, which throws for an unknown
// name, so a page added to the navigation order needs an entry here too.
const std::map<std::string, PageInfo>& page_info() {
    static const std::map<std::string, PageInfo> info = {
        {"Chat", {"chat", "Chat", "Ask Ondrel about your game"}},
        {"Builds", {"builds", "Builds", "Saved loadouts and guides"}},
        {"Squad", {"squad", "Squad", "Team Notes and shared resources"}},
        {"Codex", {"codex", "Codex", "Your game knowledge library"}},
        {"History", {"history", "History", "Recent Corvale conversations"}},
        {"Bookmarks", {"bookmarks", "Bookmarks", "Saved answers and references"}},
    };
    return info;
}

// Default passed to `alpha_setting` both for the first opacity and for the transparency guard, so
// the two agree when the settings give no value.
constexpr double COMPACT_DEFAULT_ALPHA = 0.93;

// A key that is missing or holds another type gives the fallback rather than throwing. With
// `"has_seen_welcome": 1` the value is a number, so a fallback of false is returned and the
// welcome card is shown.
bool bool_setting(const json& settings, const char* key, bool fallback) {
    const auto found = settings.find(key);
    return (found != settings.end() && found->is_boolean()) ? found->get<bool>() : fallback;
}

// Prefers the screen the window is on, then the primary one. The fixed rectangle keeps the size
// calculations working when Qt reports no screen at all.
QRect screen_rect(const QWidget* w) {
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1920, 1080);
}

}  // namespace

// The order in which pages are added to `main_tabs_`. The buttons follow `compact_nav_order`;
// pages are found by name, so the two orders may differ, but both must hold the same names.
const std::vector<std::string>& compact_page_order() {
    static const std::vector<std::string> order = {"Chat",  "Builds",  "Squad",
                                                   "Codex", "History", "Bookmarks"};
    return order;
}

// Left-to-right order of the buttons. Codex comes second here but fourth among the pages, which is
// harmless because a button selects by name and not by index.
const std::vector<std::string>& compact_nav_order() {
    static const std::vector<std::string> order = {"Chat",  "Codex",   "Builds",
                                                   "Squad", "History", "Bookmarks"};
    return order;
}

// The steps depend on each other: the shell needs its column layout before the build functions add
// to it, and the buttons must exist before `build_pages` ends by colouring them.
CompactPanel::CompactPanel(CompactPanelContext context, bool hidden)
    : QWidget(nullptr), ctx_(std::move(context)) {
    json& settings = ctx_.settings();
    const std::string accent = ctx_.accent();

    // 1. The window.
    setObjectName("compact_panel");
    setWindowTitle(QStringLiteral("Corvale"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(alpha_setting(settings, COMPACT_DEFAULT_ALPHA));
    if (hidden)
        hide();
    // The guard gets a function rather than a number, so each call reads the opacity from the
    // current settings.
    guard_ = _guard_window_transparency(
        this, [this] { return alpha_setting(ctx_.settings(), COMPACT_DEFAULT_ALPHA); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (ctx_.hide_overlay)
            ctx_.hide_overlay();
    });
    setGeometry(PANEL_START_X, PANEL_START_Y, PANEL_WIDTH, COMPACT_HEIGHT);
    panel_expanded_ = false;

    // 2. The shell: the window's only painted surface, 3 px inside the window.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    // The panel's own size rules decide; the content's minimum must not hold it bigger.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    shell_ = new CompactShell(this, accent);
    shell_->setObjectName("compact_shell");
    outer->addWidget(shell_);
    set_tooltip_host(this, shell_);
    // Lets `eventFilter` see the shell's resizes and mouse events. Resizes can arrive while the
    // constructor is still running, which is why `place_overlays` checks the header and the grip
    // before using them.
    shell_->installEventFilter(this);

    // 3. Header controls, over a spacer that keeps their band free.
    header_ = std::make_unique<PanelHeader>(
        shell_, accent,
        PanelHeaderActions{ctx_.toggle_context_card, ctx_.open_expanded,
                           [this] { toggle_settings_pane(); }, ctx_.hide_overlay});
    refresh_game_button();
    auto* column = new QVBoxLayout(shell_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* spacer = new QWidget(shell_);
    spacer->setObjectName("header_spacer");
    spacer->setAttribute(Qt::WA_TranslucentBackground);
    // Only reserves the band: the header controls above it take the pointer, and a press
    // between them still reaches the shell, which moves the window.
    spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    spacer->setFixedHeight(scaled(56));
    column->addWidget(spacer);

    // 4. to 6. Welcome card, navigation bar, pages.
    if (!bool_setting(settings, "has_seen_welcome", false))
        build_welcome_card(shell_);
    build_nav(shell_);
    build_pages(shell_);

    // 8. The grip, and the short height.
    resizer_ = new PanelResizer(this, shell_, [this](int width) {
        _refresh_compact_resize_layout(width);
        if (ctx_.resize_finished)
            ctx_.resize_finished();
    });
    grip_ = new ResizeGrip(shell_, resizer_, accent);
    place_overlays();
    // Comes last because it goes on to use the shell and the header and reports the width through
    // `layout_width_changed`, by which time the chat surface has been built.
    _resize_panel(false);
}

// Destroying `header_` needs the complete `PanelHeader` type, which this file includes.
CompactPanel::~CompactPanel() = default;

// Adds the card to the shell's column, so it must run after the header spacer is added and before
// `build_nav` to appear between them. The outer holder only supplies margins and is what
// `welcome_card_` refers to, so deleting it removes the card with its spacing.
void CompactPanel::build_welcome_card(QWidget* shell) {
    auto* holder = new QWidget(shell);
    holder->setObjectName("welcome_holder");
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(scaled(14), scaled(8), scaled(14), 0);
    auto* card = new FocusedFrame(holder, qcolor(ANSWER_BG), 14, 1, qcolor(ctx_.accent()));
    card->setObjectName("welcome_card");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(scaled(12), scaled(10), scaled(12), scaled(10));
    layout->setSpacing(scaled(8));
    const bool pill = bool_setting(ctx_.settings(), "floating_pill_enabled", true);
    const std::string hotkey = ctx_.hotkey_display ? ctx_.hotkey_display() : "Ctrl+Alt+G";
    QLabel* text = make_label(card, QString::fromStdString(welcome_card_text(hotkey, pill)),
                              "Segoe UI", 11, false, qcolor(TEXT_MAIN));
    text->setObjectName("welcome_text");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* got_it = new FocusedButton(card, QStringLiteral("Got it"), [this] {
        // Leave the click handler before the card goes away.
        QTimer::singleShot(0, this, [this] { dismiss_welcome(); });
    });
    got_it->setObjectName("welcome_got_it");
    got_it->setFixedSize(scaled(70), scaled(24));
    got_it->set_radius(8);
    got_it->set_colors(qcolor(ctx_.accent()), qcolor(_darken_hex(ctx_.accent())),
                       qcolor(TEXT_MAIN));
    got_it->setFont(scaled_font("Segoe UI", 10, true));
    bind_focus_ring(got_it, ctx_.accent());
    layout->addWidget(got_it, 0, Qt::AlignHCenter);
    holder_layout->addWidget(card);
    static_cast<QVBoxLayout*>(shell->layout())->addWidget(holder);
    welcome_card_ = holder;
    welcome_text_ = text;
}

// Records the dismissal before removing the card, so the next start does not show it again. The
// card may already be gone, hence the null check.
void CompactPanel::dismiss_welcome() {
    json& settings = ctx_.settings();
    settings["has_seen_welcome"] = true;
    if (ctx_.save_settings)
        ctx_.save_settings();
    if (!welcome_card_.isNull())
        delete welcome_card_.data();
    if (ctx_.start_product_tour) {
        auto tour = ctx_.start_product_tour;
        // The callback is copied into the timer, and `this` as context cancels the call if the
        // panel is destroyed within the 150 ms.
        QTimer::singleShot(150, this, [tour] { tour(); });
    }
}

// Fills `nav_buttons_` but leaves the buttons without icons or colours. `apply_nav_look` supplies
// those once `main_tabs_` exists, since it has to ask which page is selected.
void CompactPanel::build_nav(QWidget* shell) {
    auto* bar = new FocusedFrame(shell, qcolor(FOCUSED_SHELL), 0);
    bar->setObjectName("compact_nav_bar");
    bar->setFixedHeight(scaled(48));
    auto* bar_column = new QVBoxLayout(bar);
    bar_column->setContentsMargins(0, 0, 0, 0);
    bar_column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(scaled(14), scaled(5), 0, scaled(4));
    row->setSpacing(scaled(3));
    const std::string accent = ctx_.accent();
    for (const std::string& name : compact_nav_order()) {
        const PageInfo& info = page_info().at(name);
        // The name is captured by value, so each button keeps its own copy after the loop has
        // ended.
        auto* b = new FocusedButton(bar, QString(), [this, name] { select_page(name); });
        b->setObjectName(QString::fromStdString("nav_" + name));
        b->setFixedSize(scaled(40), scaled(38));
        b->set_radius(8);
        bind_focus_ring(b, accent);
        bind_tooltip(b, QString::fromUtf8(info.title), QString::fromUtf8(info.detail));
        row->addWidget(b);
        nav_buttons_[name] = b;
    }
    row->addStretch(1);
    bar_column->addLayout(row);
    auto* line = new FocusedFrame(bar, qcolor(FOCUSED_LINE), 0);
    line->setFixedHeight(1);
    bar_column->addWidget(line);
    auto* holder = new QWidget(shell);
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* holder_layout = new QHBoxLayout(holder);
    holder_layout->setContentsMargins(1, 0, 1, 0);
    holder_layout->addWidget(bar);
    static_cast<QVBoxLayout*>(shell->layout())->addWidget(holder);
    nav_bar_ = bar;
}

// Puts the pages and the hidden settings pane in one holder. Its stretch of 1 gives it the height
// left over by the fixed header band and navigation bar.
void CompactPanel::build_pages(QWidget* shell) {
    auto* holder = new QWidget(shell);
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(holder);
    // Room for the grip at the bottom.
    layout->setContentsMargins(1, 0, 1, scaled(16));
    main_tabs_ = new CompactPages(holder);
    main_tabs_->setObjectName("main_tabs");
    for (const std::string& name : compact_page_order())
        main_tabs_->add(QString::fromStdString(name));
    layout->addWidget(main_tabs_);
    settings_pane_ = new QWidget(holder);
    settings_pane_->setObjectName("settings_pane");
    settings_pane_->setAttribute(Qt::WA_TranslucentBackground);
    settings_pane_->hide();
    layout->addWidget(settings_pane_);
    static_cast<QVBoxLayout*>(shell->layout())->addWidget(holder, 1);

    QWidget* chat_page = main_tabs_->tab(QStringLiteral("Chat"));
    auto* chat_layout = new QVBoxLayout(chat_page);
    chat_layout->setContentsMargins(0, 0, 0, 0);
    chat_host_ = new QWidget(chat_page);
    chat_host_->setObjectName("compact_chat_host");
    chat_host_->setAttribute(Qt::WA_TranslucentBackground);
    // Must come before `build_chat`: the mark is what makes `_build_ask_tab` choose the compact
    // surface over the page layout.
    mark_compact_chat_host(chat_host_);
    chat_layout->addWidget(chat_host_);
    // Chat has its own host and layout, so it is marked as loaded to keep `load_page` from adding
    // a second layout and a heading to it.
    loaded_["Chat"] = true;
    if (ctx_.build_chat)
        ctx_.build_chat(chat_host_);
    apply_nav_look();
}

// Builds a page once, on first use. Whichever branch is taken, the widget handed to the builder
// already has a vertical layout to add to.
void CompactPanel::load_page(const std::string& name) {
    if (loaded_[name])
        return;
    // Set before the builder runs, so a builder that leads back here for the same page returns
    // early instead of building it twice.
    loaded_[name] = true;
    QWidget* page = main_tabs_->tab(QString::fromStdString(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(scaled(16), scaled(12), scaled(16), 0);
    QWidget* target = page;
    // These three pages get a scroll frame and are built inside its content widget. The others are
    // built directly on the page, within its margins.
    if (name == "Builds" || name == "Squad" || name == "Codex") {
        ScrollableFrameOptions options;
        if (name == "Builds")
            options.scrollbar_button_hover_color = qcolor(FOCUSED_PANEL_RAISED);
        FocusedScrollableFrame* frame = focused_scrollable_frame(page, options);
        frame->setObjectName(QString::fromStdString(name + "_scroll"));
        layout->addWidget(frame);
        target = frame->content();
        auto* inner = new QVBoxLayout(target);
        inner->setContentsMargins(0, 0, 0, 0);
    }
    const auto builder = ctx_.page_builders.find(name);
    std::function<void()> refresh;
    // An entry holding an empty function counts as no builder. The refresh function may stay empty
    // as well, so `select_page` tests it before each call.
    if (builder != ctx_.page_builders.end() && builder->second) {
        refresh = builder->second(target);
    } else {
        // The page's own screen is not part of the program yet: its heading only.
        QWidget* heading = section_heading(target, QString::fromStdString(name));
        heading->setObjectName("page_heading");
        target->layout() ? target->layout()->addWidget(heading) : layout->addWidget(heading);
        if (auto* box = qobject_cast<QVBoxLayout*>(target->layout()))
            box->addStretch(1);
    }
    if (name == "Squad")
        squad_refresh_ = refresh;
    else
        page_refresh_[name] = refresh;
}

// Shows a page, building it on the first visit and refreshing it on later ones. Unknown names are
// ignored before anything changes.
void CompactPanel::select_page(const std::string& name) {
    if (page_info().count(name) == 0)
        return;
    // Settings must close first: the pages are hidden while they are open, and `focus_composer`
    // does nothing until `settings_open_` is false.
    if (settings_open_)
        toggle_settings_pane();
    // Read before `load_page`, which sets the flag. A page that was just built is therefore not
    // refreshed in the same call.
    const bool first = !loaded_[name];
    main_tabs_->set(QString::fromStdString(name));
    load_page(name);
    if (name == "Squad" && !first && squad_refresh_)
        squad_refresh_();
    if (const auto r = page_refresh_.find(name); !first && r != page_refresh_.end() && r->second)
        r->second();
    apply_nav_look();
    if (name == "Chat")
        focus_composer();
}

void CompactPanel::focus_composer() {
    // Hiding a page takes the keyboard from what it held; Chat coming back into view gives it
    // to the question box again.
    if (chat_host_ == nullptr || settings_open_ || selected_page() != "Chat")
        return;
    // The question box is found by object name at any depth below the host, so this has no effect
    // when the chat surface has no widget of that name.
    if (auto* entry = chat_host_->findChild<QWidget*>("question_entry"))
        entry->setFocus(Qt::OtherFocusReason);
}

std::string CompactPanel::selected_page() const {
    return main_tabs_->get().toStdString();
}

// Uses `find` instead of `[]`, so asking about a page does not add an entry for it.
bool CompactPanel::page_loaded(const std::string& name) const {
    const auto found = loaded_.find(name);
    return found != loaded_.end() && found->second;
}

FocusedButton* CompactPanel::nav_button(const std::string& page) const {
    const auto found = nav_buttons_.find(page);
    return found == nav_buttons_.end() ? nullptr : found->second;
}

// Repaints every button from the selected page, so it has to run after each change of selection.
// For example, going from Chat to Codex gives Codex the active background and bright icon and
// returns Chat to transparent and dim.
void CompactPanel::apply_nav_look() {
    const std::string selected = selected_page();
    for (const auto& [name, b] : nav_buttons_) {
        const bool active = name == selected;
        b->set_colors(active ? qcolor(FOCUSED_ACTIVE) : QColor(Qt::transparent),
                      qcolor(FOCUSED_ACTIVE_HOVER), qcolor(active ? TEXT_MAIN : TEXT_DIM));
        b->set_image(
            focused_nav_icon(page_info().at(name).icon, active ? TEXT_MAIN : TEXT_DIM, scaled(17)));
        // Exposes the active state as a Qt property, so it can be read without comparing colours.
        b->setProperty("nav_active", active);
    }
}

void CompactPanel::toggle_settings_pane() {
    settings_open_ = !settings_open_;
    // A missing layout means the pane has no content yet. With a builder that is the case at each
    // opening, because closing removes the layout; the plain heading is built once and kept.
    if (settings_open_ && settings_pane_->layout() == nullptr) {
        auto* layout = new QVBoxLayout(settings_pane_);
        layout->setContentsMargins(scaled(16), scaled(12), scaled(16), 0);
        if (ctx_.build_settings_pane) {
            layout->setContentsMargins(scaled(8), scaled(6), scaled(8), scaled(8));
            // The layout is installed before this call, so the builder finds it on the pane and
            // can add to it.
            ctx_.build_settings_pane(settings_pane_);
        } else {
            QWidget* heading = section_heading(settings_pane_, QStringLiteral("Settings"));
            heading->setObjectName("page_heading");
            layout->addWidget(heading);
            layout->addStretch(1);
        }
    }
    if (settings_open_) {
        // Hiding the pages takes the keyboard from the question box, and Qt would hand it to the
        // next control in the tab chain, a header button: its focus ring would light up and Space
        // would press it. The pane takes it first.
        settings_pane_->setVisible(true);
        settings_pane_->setFocus(Qt::OtherFocusReason);
        main_tabs_->setVisible(false);
    } else {
        main_tabs_->setVisible(true);
        settings_pane_->setVisible(false);
    }
    if (!settings_open_ && ctx_.build_settings_pane) {
        // The content is rebuilt from the settings document at the next opening.
        for (QWidget* child : settings_pane_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
        // Deleting the layout lets the check at the next opening see an empty pane and build it
        // again.
        delete settings_pane_->layout();
    }
    if (!settings_open_)
        focus_composer();
}

void CompactPanel::refresh_game_button() {
    if (header_)
        header_->refresh_game(ctx_.detected_game ? ctx_.detected_game() : std::string());
}

// `panel_height_geometry` works relative to the screen's corner, so the origin is subtracted
// before the call and added back after it. On a screen starting at x = 1920, a window at 2000 is
// passed as 80, and a result of 80 puts it back at 2000.
void CompactPanel::_resize_panel(bool expanded) {
    const QRect screen = screen_rect(this);
    const QRect g = geometry();
    const PanelRect current{g.x() - screen.x(), g.y() - screen.y(), g.width(), g.height()};
    const PanelRect r = panel_height_geometry(expanded, current, screen.width(), screen.height());
    setGeometry(r.x + screen.x(), r.y + screen.y(), r.width, r.height);
    panel_expanded_ = expanded;
    _refresh_compact_resize_layout(r.width);
}

// Brings everything that depends on the width or accent up to date. It uses the shell without a
// null check, so it may only run once the shell exists.
void CompactPanel::_refresh_compact_resize_layout(int width) {
    if (header_)
        header_->place(shell_->width(), width);
    if (ctx_.layout_width_changed)
        ctx_.layout_width_changed(width);
    shell_->set_accent(ctx_.accent());
    shell_->update();
}

void CompactPanel::apply_theme() {
    const std::string accent = ctx_.accent();
    if (grip_ != nullptr)
        grip_->set_accent(accent);
    // Looked up by name each time, because the card is absent once dismissed or when the welcome
    // was seen before.
    if (auto* card = findChild<FocusedFrame*>("welcome_card"))
        set_outline(card, 1, qcolor(accent));
    _refresh_compact_resize_layout(width());
}

// Positions the header and grip, which no layout manages. If `scaled(24)` is 24 and the shell
// measures 400 by 300, the grip's top-left corner goes to (376, 276).
void CompactPanel::place_overlays() {
    if (shell_ == nullptr)
        return;
    if (header_) {
        header_->place(shell_->width(), width());
        // Siblings made after the header (the band's spacer, cards shown later) must never
        // stack over its controls.
        header_->raise();
    }
    if (grip_ != nullptr) {
        grip_->move(shell_->width() - scaled(24), shell_->height() - scaled(24));
        grip_->raise();
    }
}

void CompactPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_overlays();
}

// Moves the window when the shell is dragged. The result comes from the base class, so the shell
// still receives these events itself.
bool CompactPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shell_) {
        switch (event->type()) {
            case QEvent::Resize:
                place_overlays();
                break;
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() == Qt::LeftButton)
                    drag_offset_ = e->globalPosition().toPoint() - pos();
                break;
            }
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (drag_offset_ && (e->buttons() & Qt::LeftButton))
                    move(e->globalPosition().toPoint() - *drag_offset_);
                break;
            }
            case QEvent::MouseButtonRelease:
                drag_offset_.reset();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvale
