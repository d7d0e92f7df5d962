/*
 * Builds and runs the frameless main window: a top bar, a collapsible sidebar and a content area
 * that shows a page or an auxiliary view. A sidebar click goes to _switch_expanded_nav, which
 * shows a cached page or has build_page make one with builders from the context; page_failed
 * handles what they throw. toggle_aux puts an auxiliary view in place of the pages and later
 * returns to the page left behind. The members nav_, aux_open_ and collapsed_ steer the look, so
 * apply_nav_look has to run after the first two change.
 */
#include "ui/workspace/expanded_workspace.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>

#include "ui/components/accent_bar.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_icons.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/qimage_resample.h"
#include "ui/components/tooltip.h"
#include "ui/components/ui_scale.h"
#include "ui/components/window_activation.h"
#include "ui/panel/window_transparency.h"
#include "ui/workspace/context_card.h"

namespace corvale {

namespace {

// One row describes a page in both places it appears: label, icon and detail serve the sidebar
// button and its tooltip, while kicker, title and subtitle serve the page header. The scrollable
// flag decides whether the page's content sits in a scroll area.
struct PageInfo {
    const char* key;
    const char* label;
    const char* icon;
    const char* detail;
    const char* kicker;
    const char* title;
    const char* subtitle;
    bool scrollable;
};

// The sidebar buttons are made in this order, and the keys index nav_buttons_, pages_ and the
// context's page builders. expanded_page_keys() holds the same keys in a list of its own, so a
// page added here has to be added there as well.
const std::array<PageInfo, 4>& page_table() {
    static const std::array<PageInfo, 4> table = {{
        {"ask", "Chat", "chat", "Ask Ondrel anything", "Ondrel assistant", "Chat",
         "Ask anything about the game you are playing.", false},
        {"codex", "Codex", "codex", "Your game knowledge library", "Knowledge library", "Codex",
         "Your living guide to every game you play.", true},
        {"builds", "Builds", "builds", "Saved loadouts and guides", "Saved library", "Saved builds",
         "Builds and loadouts you chose to keep, grouped by game.", true},
        {"squad", "Squad", "squad", "Shared play and team activity", "Your party", "Squad",
         "Team Notes, shared builds, Codices, and live squad activity.", true},
    }};
    return table;
}

// The pointer leads into the static table and stays valid for the program's life. It is null for
// an unknown key, which _switch_expanded_nav uses to ignore such a request.
const PageInfo* page_info(const std::string& key) {
    for (const PageInfo& p : page_table())
        if (key == p.key)
            return &p;
    return nullptr;
}

struct SecondaryInfo {
    const char* label;
    const char* icon;
    const char* detail;
};

// The position in this array is the index given to secondary_action, so the order here and the
// cases there must change together.
constexpr std::array<SecondaryInfo, 4> kSecondary = {{
    {"History", "history", "Recent Corvale conversations"},
    {"Bookmarks", "bookmarks", "Saved answers and references"},
    {"Help & Support", "help", "Guides and common questions"},
    {"Submit a Ticket", "ticket", "Contact the Corvale team"},
}};

// The heading an auxiliary view shows until its screen is built.
const char* aux_title(AuxView view) {
    switch (view) {
        case AuxView::settings:
            return "Settings";
        case AuxView::history:
            return "History";
        case AuxView::bookmarks:
            return "Bookmarks";
        case AuxView::saved_build:
            return "Saved build";
        case AuxView::squad_info:
            return "Squad info";
    }
    return "";
}

// Works on code points, so a surrogate pair is kept or dropped as a whole.
QString cut_chars(const QString& text, int count) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    const QList<uint> kept = points.mid(0, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

// Counts in the same unit as cut_chars. QString::size() would count a character outside the basic
// plane twice and could shorten a name that fits.
int char_count(const QString& text) {
    return int(text.toUcs4().size());
}

bool no_game(const std::string& game) {
    return game.empty() || game == "General";
}

constexpr double WORKSPACE_DEFAULT_ALPHA = 0.97;

// A missing entry or one that is not a boolean reads as expanded. Testing the type first keeps
// get<bool>() from throwing on a damaged settings value.
bool collapsed_setting(const json& settings) {
    const auto found = settings.find("expanded_sidebar_collapsed");
    return found != settings.end() && found->is_boolean() && found->get<bool>();
}

QLabel* label(QWidget* parent, const QString& text, double points, bool bold,
              std::string_view colour, const char* family = "Segoe UI") {
    return make_label(parent, text, family, points, bold, qcolor(colour));
}

FocusedFrame* chip_frame(QWidget* parent) {
    return new FocusedFrame(parent, qcolor(ANSWER_BG), 8, 1, qcolor(FOCUSED_LINE));
}

}  // namespace

const std::vector<std::string>& expanded_page_keys() {
    static const std::vector<std::string> keys = {"ask", "codex", "builds", "squad"};
    return keys;
}

// An empty name becomes "Player". Names of up to 18 characters stay whole; a name of 19 is cut to
// 17 plus the ellipsis, which makes 18 again.
QString workspace_display_name(const std::string& display_name) {
    const QString name =
        display_name.empty() ? QStringLiteral("Player") : QString::fromStdString(display_name);
    if (char_count(name) > 18)
        return cut_chars(name, 17) + QChar(0x2026);
    return name;
}

// The name is cut to 28 characters before it is upper-cased, so a letter that grows in upper case
// can make the chip's text slightly longer than 28.
QString workspace_game_chip_text(const std::string& game) {
    if (no_game(game))
        return QStringLiteral("NO GAME SELECTED");
    return cut_chars(QString::fromStdString(game), 28).toUpper();
}

// A window of 1200 with a sidebar of 200 gives 880. A window of 700 with the same sidebar would
// give 380, so the floor of 420 applies.
int workspace_ask_width(int window_width, int sidebar_width) {
    return std::max(window_width - sidebar_width - 120, 420);
}

// Takes the preferred size, shrunk to leave 80 px of the area free in each direction, but does not
// go below the minimum size unless the area itself is smaller. The window is then centred within
// the area, whose own origin counts: a width of 1200 in an area that starts at x 1920 and is 1920
// wide gives x = 1920 + 360 = 2280.
QRect workspace_start_geometry(const QRect& area) {
    const int w = std::max(std::min(EXPANDED_PANEL_WIDTH, area.width() - 80),
                           std::min(EXPANDED_MIN_WIDTH, area.width()));
    const int h = std::max(std::min(EXPANDED_PANEL_HEIGHT, area.height() - 80),
                           std::min(EXPANDED_MIN_HEIGHT, area.height()));
    return {area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h};
}

// The order of the steps matters: the window's width must be known before the Chat width is worked
// out, and the top bar and sidebar must exist before their state is applied. The context must
// supply settings and detected_game, because both are called during construction without a test
// for an empty function.
ExpandedWorkspace::ExpandedWorkspace(ExpandedWorkspaceContext context)
    : QWidget(nullptr), ctx_(std::move(context)) {
    building_ = true;
    // While the flag is set, show_workspace does nothing, so a callback that runs during
    // construction cannot show a half-built window. The local object clears the flag on every way
    // out of the constructor, an exception included.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{building_};

    // 1. Size and place.
    place_window();
    window_width_ = width();

    // 2. The window.
    setObjectName("expanded_workspace");
    setWindowTitle(QStringLiteral("Corvale"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(alpha_setting(ctx_.settings(), WORKSPACE_DEFAULT_ALPHA));
    // Passes a function instead of a number, so a change to the opacity setting is picked up
    // whenever the guard asks.
    guard_ = _guard_window_transparency(
        this, [this] { return alpha_setting(ctx_.settings(), WORKSPACE_DEFAULT_ALPHA); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { _hide_expanded_panel(); });

    // 3. Shell and viewport.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    // Keeps the layout from forcing its own minimum size on the window, which would override the
    // geometry chosen in place_window.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    auto* shell = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 18, 1, QColor("#443A66"));
    shell->setObjectName("expanded_shell");
    shell_ = shell;
    outer->addWidget(shell);
    set_tooltip_host(this, shell);
    auto* shell_layout = new QVBoxLayout(shell);
    shell_layout->setContentsMargins(scaled(6), scaled(6), scaled(6), scaled(6));
    auto* viewport = new FocusedFrame(shell, qcolor(FOCUSED_PANEL), 14);
    viewport->setObjectName("expanded_viewport");
    shell_layout->addWidget(viewport);
    // The column has to exist before build_top_bar runs, because that method fetches
    // viewport->layout() and casts it to a QVBoxLayout.
    auto* column = new QVBoxLayout(viewport);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 4. Top bar; 5. body with sidebar and main column.
    build_top_bar(viewport);
    auto* body = new FocusedFrame(viewport, qcolor(FOCUSED_PANEL), 14);
    body->setObjectName("expanded_body");
    column->addWidget(body, 1);
    build_sidebar(body);

    auto* main = new FocusedFrame(body, qcolor(FOCUSED_PANEL), 0, 1, qcolor(FOCUSED_LINE));
    main->setObjectName("expanded_main");
    // The cast relies on build_sidebar having given the body a QHBoxLayout. Adding the main column
    // after the sidebar also puts it to the sidebar's right, and its stretch of 1 gives it the
    // remaining width.
    static_cast<QHBoxLayout*>(body->layout())->addWidget(main, 1);
    auto* main_layout = new QVBoxLayout(main);
    // One pixel above and below keeps the column's outline clear of the pages.
    main_layout->setContentsMargins(scaled(34), 1, scaled(34), 1);
    content_ = new QWidget(main);
    content_->setObjectName("expanded_content");
    content_->setAttribute(Qt::WA_TranslucentBackground);
    auto* content_layout = new QVBoxLayout(content_);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);
    main_layout->addWidget(content_);

    // 8. Sidebar state from the settings, then the Chat page.
    collapsed_ = collapsed_setting(ctx_.settings());
    // Passing false skips the page update, as there is no page yet. The call still sets
    // ask_width_, which the Chat page built on the next line needs.
    apply_sidebar_state(false);
    _switch_expanded_nav("ask");
}

ExpandedWorkspace::~ExpandedWorkspace() = default;

// The context's own area takes precedence, then the primary screen's available area without the
// taskbar, and with no screen at all a fixed 1920 by 1080.
void ExpandedWorkspace::place_window() {
    QRect area;
    if (ctx_.screen_area)
        area = ctx_.screen_area();
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    else
        area = QRect(0, 0, 1920, 1080);
    setGeometry(workspace_start_geometry(area));
}

// Fills the bar from left to right and stores the widgets that later calls update: the accent bar,
// the game chip and label, the capture label and the maximise button. Empty accent and logo
// callbacks are allowed; the default accent or a blank logo takes their place.
void ExpandedWorkspace::build_top_bar(QWidget* viewport) {
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    auto* bar = new FocusedFrame(viewport, qcolor(FOCUSED_RAISED), 14);
    bar->setObjectName("expanded_top_bar");
    bar->setFixedHeight(scaled(68));
    top_bar_ = bar;
    bar->installEventFilter(this);
    static_cast<QVBoxLayout*>(viewport->layout())->addWidget(bar);
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(scaled(28), 0, scaled(28), 0);
    col->setSpacing(0);
    accent_bar_ = new FocusedAccentBar(bar, accent, 2);
    accent_bar_->setObjectName("expanded_accent_bar");
    accent_bar_->setProperty("probe_name", "expanded_accent_bar");
    col->addWidget(accent_bar_);
    auto* row_host = new QWidget(bar);
    row_host->setObjectName("expanded_top_row");
    row_host->setAttribute(Qt::WA_TranslucentBackground);
    // The row covers most of the bar and receives the mouse there first, so it needs the filter as
    // well for dragging and double-clicking to work across it.
    row_host->installEventFilter(this);
    col->addWidget(row_host, 1);
    auto* row = new QHBoxLayout(row_host);
    // The accent bar keeps 28 px from the sides, the row 22.
    row->setContentsMargins(scaled(22) - scaled(28), 0, scaled(22) - scaled(28), 0);
    row->setSpacing(0);

    auto* logo = new QLabel(row_host);
    logo->setObjectName("expanded_logo");
    logo->setFixedSize(scaled(31), scaled(31));
    logo->setAlignment(Qt::AlignCenter);
    // A null tile leaves the label empty but at its fixed size, so the brand text beside it does
    // not shift.
    if (const QImage tile =
            logo_tile_image(ctx_.logo_source ? ctx_.logo_source() : QImage(), scaled(29));
        !tile.isNull())
        logo->setPixmap(QPixmap::fromImage(tile));
    row->addWidget(logo);
    row->addSpacing(scaled(11));
    auto* brand = label(row_host, QStringLiteral("C O R V A L E"), 12, true, TEXT_MAIN);
    brand->setObjectName("expanded_brand");
    // Lets presses on the brand text through to the row beneath, so the window can be dragged by
    // it.
    brand->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(brand);
    row->addSpacing(scaled(16));

    // Game chip: chip, dot and label all open the card; hovering any lights the chip.
    auto* chip = chip_frame(row_host);
    chip->setObjectName("expanded_game_chip");
    chip->setCursor(Qt::PointingHandCursor);
    auto* chip_row = new QHBoxLayout(chip);
    chip_row->setContentsMargins(scaled(10), scaled(6), scaled(12), scaled(6));
    chip_row->setSpacing(scaled(6));
    auto* dot = label(chip, QStringLiteral("\u25CF"), 9, false, ACCENT_2);
    // The event filter watches the chip alone. With the dot and the label transparent to the
    // mouse, a click or a hover over them arrives as the chip's own event.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip_row->addWidget(dot);
    auto* game = label(chip, workspace_game_chip_text(ctx_.detected_game()), 10, true, TEXT_MAIN);
    game->setObjectName("expanded_game_label");
    game->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip_row->addWidget(game);
    chip->installEventFilter(this);
    chip->setAttribute(Qt::WA_Hover);
    game_chip_ = chip;
    game_label_ = game;
    row->addWidget(chip, 0, Qt::AlignVCenter);
    row->addSpacing(scaled(8));

    auto* capture = chip_frame(row_host);
    capture->setObjectName("expanded_capture_chip");
    auto* cap_row = new QHBoxLayout(capture);
    cap_row->setContentsMargins(scaled(4), 0, scaled(12), 0);
    cap_row->setSpacing(scaled(4));
    auto* screen_icon = new QLabel(capture);
    screen_icon->setFixedSize(scaled(38), scaled(38));
    screen_icon->setAlignment(Qt::AlignCenter);
    screen_icon->setPixmap(focused_nav_icon("screen", ACCENT_2, 36));
    cap_row->addWidget(screen_icon);
    auto* cap_text = label(capture, {}, 10, true, TEXT_DIM);
    cap_text->setObjectName("expanded_capture_label");
    cap_row->addWidget(cap_text);
    capture_label_ = cap_text;
    row->addWidget(capture, 0, Qt::AlignVCenter);
    // Must come after capture_label_ is set, since the method writes the text through that
    // pointer.
    refresh_capture_hint();
    row->addStretch(1);

    // From the right: Compact, settings, then (12 px on) the window controls.
    auto* compact =
        new FocusedButton(row_host, QStringLiteral("Compact"), [this] { _hide_expanded_panel(); });
    compact->setObjectName("expanded_compact_button");
    compact->setFixedSize(scaled(78), scaled(31));
    compact->set_radius(8);
    compact->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_PANEL_RAISED), qcolor(TEXT_MAIN));
    set_outline(compact, 1, qcolor(FOCUSED_LINE));
    compact->setFont(scaled_font("Segoe UI", 10, true));
    bind_focus_ring(compact, accent);
    compact_btn_ = compact;
    row->addWidget(compact, 0, Qt::AlignVCenter);
    row->addSpacing(scaled(8));
    auto* settings_btn = icon_button(
        row_host, QStringLiteral("\u2699"), [this] { toggle_aux(AuxView::settings); }, false,
        CONTROL_MD);
    settings_btn->setObjectName("expanded_settings_button");
    set_outline(settings_btn, 1, qcolor(FOCUSED_LINE));
    bind_tooltip(settings_btn, QStringLiteral("Settings"),
                 QStringLiteral("Account and preferences"));
    row->addWidget(settings_btn, 0, Qt::AlignVCenter);
    row->addSpacing(scaled(12));

    auto* controls = chip_frame(row_host);
    controls->setObjectName("expanded_window_controls");
    auto* ctl_row = new QHBoxLayout(controls);
    ctl_row->setContentsMargins(scaled(2), scaled(2), scaled(2), scaled(2));
    ctl_row->setSpacing(0);
    // Makes one window button and appends it, so the order of the calls is the order on screen.
    // The button is returned so that the caller can name it or keep it.
    const auto control = [&](const QString& text, std::function<void()> fn, bool danger) {
        auto* b = new FocusedButton(controls, text, std::move(fn));
        b->setFixedSize(scaled(34), scaled(32));
        b->set_radius(9);
        b->setFont(scaled_font("Segoe UI Symbol", 15, true));
        if (danger)
            b->set_colors(QColor(Qt::transparent), QColor("#4A2538"), QColor("#FF8A9A"));
        else
            b->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN));
        bind_focus_ring(b, danger ? std::string_view("#FF8A9A") : std::string_view(accent));
        ctl_row->addWidget(b);
        return b;
    };
    control(
        QStringLiteral("\u2014"), [this] { _minimize_expanded_panel(); }, false)
        ->setObjectName("expanded_minimize_button");
    maximize_btn_ = control(
        QStringLiteral("\u25A1"), [this] { _toggle_expanded_maximize(); }, false);
    maximize_btn_->setObjectName("expanded_maximize_button");
    // Closing does the same as minimising: the window is hidden, while the object and its cached
    // pages live on for the next show_workspace.
    control(
        QStringLiteral("\u00D7"), [this] { _minimize_expanded_panel(); }, true)
        ->setObjectName("expanded_close_button");
    row->addWidget(controls, 0, Qt::AlignVCenter);
}

// Creates the buttons without their final texts, alignments or side margins; apply_sidebar_state
// sets those for the collapsed or expanded form. It must therefore run after this method and
// before the window is shown.
void ExpandedWorkspace::build_sidebar(QWidget* body) {
    auto* body_row = new QHBoxLayout(body);
    body_row->setContentsMargins(scaled(6), scaled(2), scaled(6), scaled(6));
    body_row->setSpacing(scaled(6));
    auto* side = new FocusedFrame(body, qcolor(FOCUSED_SHELL), 0, 1, qcolor(FOCUSED_LINE));
    side->setObjectName("expanded_sidebar");
    sidebar_ = side;
    body_row->addWidget(side);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(0, scaled(10), 0, 0);
    col->setSpacing(0);

    // Every block of the sidebar is recorded in nav_groups_, through which apply_sidebar_state
    // later changes the side margins of all blocks at once.
    const auto group = [&] {
        auto* g = new QWidget(side);
        g->setAttribute(Qt::WA_TranslucentBackground);
        auto* l = new QVBoxLayout(g);
        l->setContentsMargins(scaled(14), 0, scaled(14), 0);
        nav_groups_.push_back(g);
        col->addWidget(g);
        return l;
    };

    auto* toggle_group = group();
    collapse_btn_ = new FocusedButton(side, {}, [this] { _toggle_expanded_sidebar(); });
    collapse_btn_->setObjectName("expanded_collapse_toggle");
    collapse_btn_->setFixedHeight(scaled(42));
    collapse_btn_->set_radius(9);
    collapse_btn_->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
    bind_focus_ring(collapse_btn_);
    bind_tooltip(collapse_btn_, QStringLiteral("Navigation"),
                 QStringLiteral("Expand or collapse the sidebar"));
    toggle_group->addWidget(collapse_btn_);

    auto* main_group = group();
    main_group->setSpacing(scaled(4));
    for (const PageInfo& p : page_table()) {
        // The click handler captures this copy by value, because it outlives the loop.
        const std::string key = p.key;
        FocusedButton* b = corvale::nav_button(side, QString::fromUtf8(p.label),
                                               [this, key] { _switch_expanded_nav(key); });
        b->setObjectName(QString("expanded_nav_%1").arg(p.key));
        // The last argument reads collapsed_ when it is called, so the tooltip's condition follows
        // later toggles without being bound again.
        bind_tooltip(b, QString::fromUtf8(p.label), QString::fromUtf8(p.detail),
                     [this] { return collapsed_; });
        main_group->addWidget(b);
        nav_buttons_[key] = b;
    }

    auto* divider_group = group();
    // Replaces the group's zero top and bottom margins. apply_sidebar_state changes left and right
    // alone, so these 10 px survive a toggle.
    divider_group->setContentsMargins(scaled(14), scaled(10), scaled(14), scaled(10));
    auto* divider = new FocusedFrame(side, qcolor(FOCUSED_LINE), 0);
    divider->setFixedHeight(1);
    divider_group->addWidget(divider);

    auto* second_group = group();
    second_group->setSpacing(scaled(2));
    // The index ties three things together: the entry in kSecondary, the case in secondary_action
    // and the position in secondary_buttons_.
    for (int i = 0; i < int(kSecondary.size()); ++i) {
        const SecondaryInfo& s = kSecondary[std::size_t(i)];
        auto* b =
            new FocusedButton(side, QString::fromUtf8(s.label), [this, i] { secondary_action(i); });
        b->setObjectName(QString("expanded_secondary_%1").arg(i));
        b->setFixedHeight(scaled(42));
        b->set_radius(9);
        b->setFont(scaled_font("Segoe UI", 12, true));
        b->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
        b->set_image(focused_nav_icon(s.icon, TEXT_DIM, 18));
        bind_focus_ring(b);
        bind_tooltip(b, QString::fromUtf8(s.label), QString::fromUtf8(s.detail),
                     [this] { return collapsed_; });
        second_group->addWidget(b);
        secondary_buttons_.push_back(b);
    }
    col->addStretch(1);

    // Footer: the player's name and avatar on a glass card.
    auto* footer_holder = new QWidget(side);
    footer_holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* fh = new QVBoxLayout(footer_holder);
    fh->setContentsMargins(scaled(12), scaled(14), scaled(12), scaled(14));
    FocusedFrame* card = glass_card(footer_holder, false, 11);
    card->setObjectName("expanded_footer");
    footer_ = card;
    auto* fr = new QHBoxLayout(card);
    const QString name = workspace_display_name(ctx_.display_name ? ctx_.display_name() : "");
    auto* name_label = label(card, name, 11, true, TEXT_MAIN);
    name_label->setObjectName("expanded_display_name");
    name_column_ = name_label;
    fr->addWidget(name_label, 1);
    // Takes the initial from the name as displayed, so a player without a name gets "P" from
    // "Player".
    auto* avatar = new QLabel(name.left(1).toUpper(), card);
    avatar->setObjectName("expanded_avatar");
    avatar->setFixedSize(scaled(40), scaled(40));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(
        QString("background:#3b2875; color:#ddd2ff; border-radius:%1px;").arg(scaled(14)));
    avatar_ = avatar;
    fr->addWidget(avatar);
    fh->addWidget(card);
    col->addWidget(footer_holder);
}

// Index 3, the ticket entry, is handled by the default case. The two link entries do nothing when
// the context has no open_url.
void ExpandedWorkspace::secondary_action(int index) {
    switch (index) {
        case 0:
            toggle_aux(AuxView::history);
            break;
        case 1:
            toggle_aux(AuxView::bookmarks);
            break;
        case 2:
            if (ctx_.open_url)
                ctx_.open_url(ctx_.support_url);
            break;
        default:
            if (ctx_.open_url)
                ctx_.open_url(ctx_.ticket_url);
            break;
    }
}

int ExpandedWorkspace::sidebar_width() const {
    return collapsed_ ? COLLAPSED_SIDEBAR_WIDTH : EXPANDED_SIDEBAR_WIDTH;
}

// The new state is written to the settings and saved before the layout changes, so it is stored
// even if rebuilding the current page then fails.
void ExpandedWorkspace::_toggle_expanded_sidebar() {
    collapsed_ = !collapsed_;
    ctx_.settings()["expanded_sidebar_collapsed"] = collapsed_;
    if (ctx_.save_settings)
        ctx_.save_settings();
    apply_sidebar_state(true);
}

// Brings the whole sidebar into line with collapsed_. With rebuild false it stops after working
// out ask_width_; with true it also fits the current page to the new width.
void ExpandedWorkspace::apply_sidebar_state(bool rebuild) {
    // One layout step: the width, margins, labels and footer change together.
    sidebar_->setFixedWidth(scaled(sidebar_width()));
    collapse_btn_->set_image(
        focused_nav_icon(collapsed_ ? "chevron_right" : "chevron_left", TEXT_DIM, 16));
    collapse_btn_->set_text_alignment(collapsed_ ? Qt::AlignCenter : Qt::AlignRight);
    const int margin = scaled(collapsed_ ? 8 : 14);
    for (QWidget* g : nav_groups_) {
        // Reads the current margins back so that top and bottom keep the values each group was
        // built with.
        QMargins m = g->layout()->contentsMargins();
        g->layout()->setContentsMargins(margin, m.top(), margin, m.bottom());
    }
    for (const PageInfo& p : page_table()) {
        FocusedButton* b = nav_buttons_.at(p.key);
        b->setText(collapsed_ ? QString() : QString::fromUtf8(p.label));
        b->set_text_alignment(collapsed_ ? Qt::AlignCenter : Qt::AlignLeft);
    }
    for (std::size_t i = 0; i < secondary_buttons_.size(); ++i) {
        FocusedButton* b = secondary_buttons_[i];
        b->setText(collapsed_ ? QString() : QString::fromUtf8(kSecondary[i].label));
        b->set_text_alignment(collapsed_ ? Qt::AlignCenter : Qt::AlignLeft);
    }
    apply_nav_look();
    auto* fr = static_cast<QHBoxLayout*>(footer_->layout());
    auto* avatar = static_cast<QLabel*>(avatar_);
    // The collapsed bar shows the avatar alone; hiding the name takes it out of the row, so the
    // avatar can be centred.
    name_column_->setVisible(!collapsed_);
    footer_->parentWidget()->layout()->setContentsMargins(scaled(collapsed_ ? 8 : 14), scaled(14),
                                                          scaled(collapsed_ ? 8 : 14), scaled(14));
    if (collapsed_) {
        fr->setContentsMargins(scaled(4), scaled(8), scaled(4), scaled(8));
        fr->setAlignment(avatar, Qt::AlignHCenter);
        avatar->setFont(scaled_font("Segoe UI", 14, true));
    } else {
        fr->setContentsMargins(scaled(14), scaled(12), scaled(14), scaled(12));
        fr->setAlignment(avatar, Qt::AlignRight);
        avatar->setFont(scaled_font("Segoe UI", 13, true));
    }

    // Worked out even when nothing is rebuilt, because build_page hands this width to the Chat
    // builder later.
    ask_width_ = workspace_ask_width(window_width_, sidebar_width());
    if (!rebuild)
        return;
    if (nav_ == "ask") {
        // Chat is not rebuilt, so its widgets stay as they are and just the wrap width changes.
        // Since ask_width_ is at least 420, the value passed here is at least 330.
        if (ctx_.set_chat_wrap)
            ctx_.set_chat_wrap(std::max(ask_width_ - 90, 200));
    } else if (!open_aux()) {
        // The other pages are built anew to suit the new width. With an auxiliary view open this
        // is skipped, because switching the page would close that view.
        _switch_expanded_nav(nav_, true);
    }
}

// Derives each page button's look from nav_, the open auxiliary view and the current accent. It
// keeps no state of its own, so it can be called again after any of these change.
void ExpandedWorkspace::apply_nav_look() {
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    const bool in_aux = open_aux().has_value();
    for (const PageInfo& p : page_table()) {
        FocusedButton* b = nav_buttons_.at(p.key);
        const bool active = !in_aux && nav_ == p.key;
        apply_nav_state(b, active, accent);
        // Overrides the colours that apply_nav_state just set, so it has to follow that call.
        if (in_aux)
            b->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_NAV_HOVER), qcolor(TEXT_MAIN));
        b->set_image(focused_nav_icon(p.icon, active ? std::string_view(accent) : TEXT_DIM, 18));
    }
}

// The position in aux_open_ is the AuxView value itself. _open_expanded_aux clears the array
// before setting a flag, so at most one is set and the first hit is the answer.
std::optional<AuxView> ExpandedWorkspace::open_aux() const {
    for (std::size_t i = 0; i < aux_open_.size(); ++i)
        if (aux_open_[i])
            return AuxView(i);
    return std::nullopt;
}

// Null both for a page that was never built and for one whose widget is gone, so a caller needs
// one test to decide on building.
QWidget* ExpandedWorkspace::cached_page(const std::string& key) const {
    const auto found = pages_.find(key);
    return found == pages_.end() ? nullptr : found->second.data();
}

FocusedButton* ExpandedWorkspace::nav_button(const std::string& key) const {
    const auto found = nav_buttons_.find(key);
    return found == nav_buttons_.end() ? nullptr : found->second;
}

// A null page hides every cached page and shows nothing.
void ExpandedWorkspace::show_only(QWidget* page) {
    for (auto& [key, p] : pages_)
        if (p && p != page)
            p->hide();
    if (page)
        page->show();
}

// Removes the view and clears its flag but shows no page in its place and leaves nav_ alone. The
// caller has to show something next and refresh the sidebar look.
void ExpandedWorkspace::_close_expanded_aux() {
    if (aux_frame_)
        delete aux_frame_.data();
    aux_open_.fill(false);
}

// False when nothing in the application has the focus, and also when it lies in the top bar or
// sidebar, so those controls keep it during a page switch.
bool ExpandedWorkspace::focus_in_content() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && content_->isAncestorOf(focus);
}

void ExpandedWorkspace::take_content_focus(QWidget* view) {
    // Hiding the view that held the focus hands it to the next control in the chain, the top
    // bar's "Compact", which then wears the focus ring and answers Enter; the new view takes
    // it instead.
    if (view == nullptr || view->isAncestorOf(QApplication::focusWidget()))
        return;
    // Lets the plain widget hold the focus while keeping it out of the Tab order.
    view->setFocusPolicy(Qt::ClickFocus);
    view->setFocus(Qt::OtherFocusReason);
}

// Goes to a page, closing any auxiliary view on the way. Without refresh a cached page is shown
// again; with refresh it is built anew and the old one is replaced once the new one is ready. An
// unknown key changes nothing.
void ExpandedWorkspace::_switch_expanded_nav(const std::string& key, bool refresh) {
    if (page_info(key) == nullptr)
        return;
    // Read before the auxiliary view is deleted, since deleting a view that holds the focus would
    // move the focus elsewhere and lose the answer.
    const bool had_focus = focus_in_content();
    // Runs on every way out: after the cached page is shown, after a build and after a failure. It
    // prefers the error message to the page, so the focus ends up in whatever is really on view.
    struct Refocus {
        ExpandedWorkspace& ws;
        bool had_focus;
        ~Refocus() {
            if (had_focus)
                ws.take_content_focus(ws.error_frame_ ? ws.error_frame_.data()
                                                      : ws.cached_page(ws.nav_));
        }
    } refocus{*this, had_focus};
    // 1. Leaving any auxiliary view.
    _close_expanded_aux();
    // Set before the build, so a page that fails stays the selected one. With nothing cached for
    // it, the next switch to it tries the build again.
    nav_ = key;
    // 2. The sidebar look; an earlier failure's message goes.
    apply_nav_look();
    if (error_frame_)
        delete error_frame_.data();
    try {
        // 3. A cached page is only shown.
        QWidget* cached = cached_page(key);
        if (cached != nullptr && !refresh) {
            show_only(cached);
            // The function that the page's builder returned brings a cached page up to date
            // without building it again. It may be empty. An exception from it ends in page_failed
            // as well, which then shows the cached page.
            if (const auto r = page_refresh_.find(key); r != page_refresh_.end() && r->second)
                r->second();
            if (key == "ask" && ctx_.activate_chat)
                ctx_.activate_chat();
            return;
        }
        // 4. and 5. Build it.
        build_page(key, refresh);
    } catch (const std::exception& e) {
        page_failed(key, e.what());
    } catch (...) {
        page_failed(key, "unknown error");
    }
}

// Builds the page completely before touching the one on view. A builder that throws therefore
// leaves pages_ as it was, and page_failed can go back to the previous page. The key must be
// known, because the result of page_info is dereferenced.
void ExpandedWorkspace::build_page(const std::string& key, bool refresh) {
    const PageInfo& info = *page_info(key);
    auto* page = new QWidget(content_);
    page->setObjectName(QString("expanded_page_%1").arg(info.key));
    page->setAttribute(Qt::WA_TranslucentBackground);
    // Lets page_failed find and delete the unfinished widget if anything below throws.
    page_being_built_ = page;
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);
    std::function<void()> action;
    QString action_text;
    if (key == "builds") {
        action_text = QStringLiteral("Open Chat");
        action = [this] { _switch_expanded_nav("ask"); };
    }
    QWidget* content = _build_expanded_page_scaffold(
        page, QString::fromUtf8(info.kicker), QString::fromUtf8(info.title),
        QString::fromUtf8(info.subtitle), action_text, action, info.scrollable);
    std::function<void()> page_refresh;
    if (key == "ask") {
        // Without a chat builder the page still appears with its header and an empty content area.
        if (ctx_.build_chat)
            ctx_.build_chat(content, ask_width_);
    } else if (const auto b = ctx_.page_builders.find(key);
               b != ctx_.page_builders.end() && b->second) {
        // The returned function is stored with the page and runs each time the page is shown again
        // from the cache.
        page_refresh = b->second(content);
    }
    // 5. Swap it in.
    QPointer<QWidget> old = cached_page(key);
    for (auto& [k, p] : pages_)
        if (p)
            p->hide();
    // The old page is deleted after the new one has been built and the pages are hidden, so the
    // content area never shows both.
    if (refresh && old && old != page)
        delete old.data();
    pages_[key] = page;
    page_refresh_[key] = std::move(page_refresh);
    // From here on the page belongs to pages_. If activate_chat throws below, page_failed must not
    // delete it as unfinished.
    page_being_built_ = nullptr;
    static_cast<QVBoxLayout*>(content_->layout())->addWidget(page);
    page->show();
    if (key == "ask" && ctx_.activate_chat)
        ctx_.activate_chat();
}

// Handles an exception from a page switch: it records the error, removes the unfinished widget and
// shows the best thing left, which is the cached page or else a message.
void ExpandedWorkspace::page_failed(const std::string& key, const std::string& error) {
    // 1. The log, and a line on standard output.
    if (!ctx_.page_error_log.empty()) {
        // Entries are appended, so earlier failures are kept. A log that cannot be opened throws
        // nothing by default; the writes have no effect and the line on standard output still
        // appears.
        std::ofstream log(ctx_.page_error_log, std::ios::app);
        log << "\n=== " << QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()
            << " page=" << key << " ===\n"
            << error << "\n";
    }
    std::printf("[ERROR] Could not build expanded %s page: %s\n", key.c_str(), error.c_str());
    // Standard output may be buffered when it is not a terminal, so flushing makes the line appear
    // at once.
    std::fflush(stdout);
    // 2. The half-built page goes; the last good one stays.
    if (page_being_built_)
        delete page_being_built_.data();
    // A failed refresh ends here: the previous version of the page is shown again, without a
    // message on screen.
    if (QWidget* cached = cached_page(key)) {
        show_only(cached);
        return;
    }
    // 3. Else the message in its place.
    for (auto& [k, p] : pages_)
        if (p)
            p->hide();
    auto* frame = new QWidget(content_);
    frame->setObjectName("expanded_error_frame");
    frame->setAttribute(Qt::WA_TranslucentBackground);
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(scaled(24), scaled(24), scaled(24), scaled(24));
    auto* text = make_label(
        frame, QStringLiteral("This page could not load. Check expanded_page_error.log."),
        "Segoe UI", 12, true, QColor("#F87171"));
    text->setObjectName("expanded_error_text");
    l->addWidget(text);
    l->addStretch(1);
    static_cast<QVBoxLayout*>(content_->layout())->addWidget(frame);
    frame->show();
    // The message is kept outside pages_, so it does not count as a cached page. The next switch
    // deletes it and builds the page again.
    error_frame_ = frame;
}

// Drops the page and its refresh function, so the next switch to it builds it from scratch.
// Nothing is built here: if the page was on view, the content area stays empty until that switch.
void ExpandedWorkspace::_invalidate_expanded_page(const std::string& key) {
    const auto found = pages_.find(key);
    if (found == pages_.end())
        return;
    if (found->second)
        delete found->second.data();
    pages_.erase(found);
    page_refresh_.erase(key);
}

// Puts a header, a one-pixel rule and a content widget into the parent and returns the content
// widget for the caller to fill. A header builder, when given, takes the place of the three text
// lines; the action button can accompany either form.
QWidget* ExpandedWorkspace::_build_expanded_page_scaffold(
    QWidget* parent, const QString& kicker, const QString& title, const QString& subtitle,
    const QString& action_text, std::function<void()> action, bool scrollable, int header_height,
    const std::function<void(QWidget* left)>& header_content_builder) {
    auto* header = new FocusedFrame(parent, qcolor(FOCUSED_PANEL), 0);
    header->setObjectName("expanded_page_header");
    header->setFixedHeight(scaled(header_height));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, scaled(18), 0);
    if (header_content_builder) {
        auto* left = new QWidget(header);
        left->setObjectName("expanded_page_header_content");
        left->setAttribute(Qt::WA_TranslucentBackground);
        left->setContentsMargins(scaled(34), scaled(10), 0, scaled(10));
        header_content_builder(left);
        row->addWidget(left, 1);
    } else {
        auto* text_col = new QVBoxLayout();
        text_col->setSpacing(0);
        auto* k = label(header, kicker.toUpper(), 8, true, ACCENT_LIGHT);
        k->setObjectName("expanded_page_kicker");
        auto* t = label(header, title, 17, true, TEXT_MAIN);
        t->setObjectName("expanded_page_title");
        auto* s = label(header, subtitle, 10, false, TEXT_DIM);
        s->setObjectName("expanded_page_subtitle");
        text_col->addWidget(k);
        text_col->addWidget(t);
        text_col->addWidget(s);
        // An empty kicker or subtitle takes no line. The three lines need nearly all of the default
        // 70 px, so the 10 px above and below shrink rather than the lines overlapping.
        k->setVisible(!kicker.isEmpty());
        s->setVisible(!subtitle.isEmpty());
        int lines = 0;
        // isHidden() reports whether the label itself was hidden. isVisible() would be false for
        // all three here, because the page around them is not shown yet.
        for (QLabel* l : {k, t, s})
            if (!l->isHidden())
                lines += l->sizeHint().height();
        // Splits the height that is left over, within 0 to 10. In a header of 70, lines totalling
        // 56 leave 7 above and below; lines of 40 would leave 15 and get 10; lines of 80 get 0
        // instead of a negative margin.
        const int pad = std::clamp((scaled(header_height) - lines) / 2, 0, scaled(10));
        text_col->setContentsMargins(scaled(34), pad, 0, pad);
        text_col->setAlignment(Qt::AlignVCenter);
        row->addLayout(text_col, 1);
    }
    // A text without a function, or a function without a text, makes no button.
    if (!action_text.isEmpty() && action) {
        auto* b = new FocusedButton(header, action_text, std::move(action));
        b->setObjectName("expanded_page_action");
        b->setFixedSize(scaled(92), scaled(30));
        b->set_radius(8);
        b->set_colors(qcolor(FOCUSED_RAISED), qcolor(FOCUSED_ACTIVE_HOVER), qcolor(TEXT_MAIN));
        set_outline(b, 1, qcolor(FOCUSED_LINE));
        b->setFont(scaled_font("Segoe UI", 10, true));
        bind_focus_ring(b);
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
    auto* rule = new FocusedFrame(parent, qcolor(FOCUSED_LINE), 0);
    rule->setFixedHeight(1);
    // Uses the parent's own vertical layout when it has one, as build_page sets up, so that its
    // zero margins apply; a parent without a layout gets one here.
    auto* layout = qobject_cast<QVBoxLayout*>(parent->layout());
    if (layout == nullptr)
        layout = new QVBoxLayout(parent);
    layout->addWidget(header);
    layout->addWidget(rule);
    QWidget* content = nullptr;
    // In both cases the returned widget is the one to fill. In the scrolling case it is the inner
    // widget of the area, not the area itself.
    if (scrollable) {
        FocusedScrollableFrame* area = focused_scrollable_frame(parent);
        layout->addWidget(area, 1);
        content = area->content();
    } else {
        content = new QWidget(parent);
        content->setAttribute(Qt::WA_TranslucentBackground);
        layout->addWidget(content, 1);
    }
    content->setObjectName("expanded_page_content");
    return content;
}

// Builds the view first and swaps it in afterwards. The builder receives the frame and the done
// function, through which the view can close itself; without a builder the view is just a heading.
void ExpandedWorkspace::_open_expanded_aux(AuxView flag, const AuxBuilder& builder,
                                           std::function<void()> done) {
    // 1. Only the first view of a chain remembers where to return.
    if (!open_aux())
        previous_nav_ = nav_;
    // Taken before the pages and the previous view are hidden or deleted, as that would move the
    // focus.
    const bool had_focus = focus_in_content();
    // 2. The new view.
    auto* frame = new QWidget(content_);
    frame->setObjectName("expanded_aux_frame");
    frame->setAttribute(Qt::WA_TranslucentBackground);
    frame->hide();
    if (builder) {
        builder(frame, std::move(done));
    } else {
        auto* l = new QVBoxLayout(frame);
        l->setContentsMargins(0, 0, 0, 0);
        _build_expanded_page_scaffold(frame, {}, QString::fromUtf8(aux_title(flag)), {}, {}, {},
                                      false);
    }
    // 3. Pages hidden, the previous view replaced.
    for (auto& [k, p] : pages_)
        if (p)
            p->hide();
    // The message is hidden rather than deleted, because the next page switch removes it.
    if (error_frame_)
        error_frame_->hide();
    if (aux_frame_)
        delete aux_frame_.data();
    // Clearing all flags before setting one keeps a single view open even when one view replaces
    // another. The sidebar look is applied after this, since it reads the flags.
    aux_open_.fill(false);
    aux_open_[std::size_t(flag)] = true;
    // 4. No page is selected while a view stands in.
    apply_nav_look();
    static_cast<QVBoxLayout*>(content_->layout())->addWidget(frame);
    frame->show();
    aux_frame_ = frame;
    if (had_focus)
        take_content_focus(frame);
}

// Opens the view, or closes it when it is already open. From Codex, opening Settings and then
// History keeps Codex as the place to return to, so toggling History again leads back to Codex.
void ExpandedWorkspace::toggle_aux(AuxView flag) {
    if (aux_open_[std::size_t(flag)]) {
        _switch_expanded_nav(previous_nav_);
        return;
    }
    // Stays empty when the context has no builder for this view, which makes _open_expanded_aux
    // fall back to the plain heading.
    AuxBuilder builder;
    if (const auto b = ctx_.aux_builders.find(flag); b != ctx_.aux_builders.end())
        builder = b->second;
    // The done function closes the view because its flag is set by the time the view calls it.
    // Called after the view has already closed, it would open it again.
    _open_expanded_aux(flag, builder, [this, flag] { toggle_aux(flag); });
}

// The first call shows the Chat page that the constructor built. Later calls also refresh the game
// and run the page switch again, so the page catches up with what changed while the window was
// hidden.
void ExpandedWorkspace::show_workspace() {
    if (building_)
        return;
    if (!shown_once_) {
        shown_once_ = true;
        show();
        raise();
        activate_window(this);
        if (nav_ == "ask" && ctx_.activate_chat)
            ctx_.activate_chat();
        return;
    }
    show();
    raise();
    activate_window(this);
    if (ctx_.refresh_game)
        ctx_.refresh_game();
    // Normally takes the cached path, which runs the page's refresh function. It also closes an
    // auxiliary view that was open when the window was hidden.
    _switch_expanded_nav(nav_);
}

// Leaves for the compact panel. The context card is deleted first, so it is not still open when
// the workspace returns.
void ExpandedWorkspace::_hide_expanded_panel() {
    if (context_card_)
        delete context_card_.data();
    hide();
    // The hide reaches the system before the compact panel is built or shown.
    QApplication::processEvents();
    if (ctx_.show_compact)
        ctx_.show_compact();
}

// Hides the window like _hide_expanded_panel but does not bring up the compact panel.
void ExpandedWorkspace::_minimize_expanded_panel() {
    if (context_card_)
        delete context_card_.data();
    hide();
}

// Maximising is done by setting the geometry and not through Qt's window state, so maximized_ and
// restore_geometry_ are the record of it. Moving the window by the bar is blocked while maximized_
// is set.
void ExpandedWorkspace::_toggle_expanded_maximize() {
    if (maximized_) {
        if (restore_geometry_)
            setGeometry(*restore_geometry_);
        maximized_ = false;
        maximize_btn_->setText(QStringLiteral("\u25A1"));
    } else {
        // Lets pending move and resize events finish, so the geometry saved for restoring is the
        // current one.
        QApplication::processEvents();
        restore_geometry_ = geometry();
        QRect cover;
        if (ctx_.screen_area)
            cover = ctx_.screen_area();
        else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            cover = s->availableGeometry();
        setGeometry(cover);
        maximized_ = true;
        maximize_btn_->setText(QStringLiteral("\u2750"));
    }
    // The Chat width follows the window. An existing Chat page gets the new wrap width at once
    // when it is the selected page; otherwise the stored width is used when Chat is next built.
    window_width_ = width();
    ask_width_ = workspace_ask_width(window_width_, sidebar_width());
    if (nav_ == "ask" && ctx_.set_chat_wrap)
        ctx_.set_chat_wrap(std::max(ask_width_ - 90, 200));
}

// Serves the game chip, the top bar and the row inside it. Returning true ends the event here; for
// the chip this keeps a click from also dragging or maximising the window.
bool ExpandedWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == game_chip_) {
        if (event->type() == QEvent::Enter)
            static_cast<FocusedFrame*>(game_chip_)->set_fill(qcolor(FOCUSED_PANEL_RAISED));
        else if (event->type() == QEvent::Leave)
            static_cast<FocusedFrame*>(game_chip_)->set_fill(qcolor(ANSWER_BG));
        else if (event->type() == QEvent::MouseButtonRelease) {
            _toggle_expanded_context_popover();
            return true;
        } else if (event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::MouseButtonDblClick) {
            // One toggle per click, on its release: a quick second click comes as a
            // double-click, which must neither be lost nor reach the top bar (it maximises).
            return true;
        }
        // Other chip events, painting among them, go on to the chip itself.
        return false;
    }
    // No pointer to the row is stored, so it is recognised by its parent and object name. Renaming
    // "expanded_top_row" would stop dragging over the row.
    if (watched == top_bar_ || (top_bar_ && watched->parent() == top_bar_ &&
                                watched->objectName() == "expanded_top_row")) {
        // Only mouse events are QMouseEvents: the cast happens in their cases alone.
        const auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
        switch (event->type()) {
            // The offset is dropped after the toggle, so moving the mouse with the button still
            // down does not drag the window from an outdated grip.
            case QEvent::MouseButtonDblClick:
                _toggle_expanded_maximize();
                drag_offset_.reset();
                return true;
            case QEvent::MouseButtonPress:
                if (!maximized_ && mouse()->button() == Qt::LeftButton)
                    drag_offset_ = mouse()->globalPosition().toPoint() - pos();
                return true;
            // The offset from the press keeps the same point of the bar under the cursor. A press
            // at (500, 300) on a window at (400, 280) stores (100, 20); moving to (520, 310) puts
            // the window at (420, 290).
            case QEvent::MouseMove:
                if (!maximized_ && drag_offset_)
                    move(mouse()->globalPosition().toPoint() - *drag_offset_);
                return true;
            case QEvent::MouseButtonRelease:
                drag_offset_.reset();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Changes the chip alone; a context card that is already open keeps the game it was made with.
void ExpandedWorkspace::set_game_label(const std::string& text) {
    static_cast<QLabel*>(game_label_)->setText(workspace_game_chip_text(text));
}

// Without a status callback the label keeps its present text.
void ExpandedWorkspace::refresh_capture_hint() {
    if (ctx_.capture_status)
        static_cast<QLabel*>(capture_label_)
            ->setText(QString::fromStdString(ctx_.capture_status()));
}

// Applies a changed accent to the bar and the page buttons, whose active icon is drawn in that
// colour.
void ExpandedWorkspace::apply_theme() {
    if (ctx_.accent)
        accent_bar_->set_accent(ctx_.accent());
    apply_nav_look();
}

// A null host means the shell, so the card opens over this window; another host places it there.
// An empty capture callback counts as off.
void ExpandedWorkspace::_toggle_expanded_context_popover(QWidget* host, int anchor_y) {
    toggle_context_card(context_card_, host != nullptr ? host : shell_, anchor_y,
                        ctx_.detected_game ? ctx_.detected_game() : std::string(),
                        ctx_.screen_capture_on && ctx_.screen_capture_on());
    // The toggle may just have closed the card, which leaves context_card_ null, so the footprint
    // is set after an opening alone.
    if (context_card_ && ctx_.footprint_line)
        context_card_->set_footprint(ctx_.footprint_line());
}

// Updates the chip in the top bar in any case, and the card's values when it is open.
void ExpandedWorkspace::_refresh_expanded_session_summary() {
    refresh_capture_hint();
    if (context_card_)
        context_card_->refresh_session(ctx_.screen_capture_on && ctx_.screen_capture_on());
}

}  // namespace corvale
