/*
 * Runs the Codex tab, which switches between a library of tiles, the detail view of one game and
 * an embedded reader laid over either. Loads, plans, saves and deletes go through run_then: the
 * first lambda works on copied values, the second gets the workspace back and updates the widgets.
 * The library path is show_library, build_library, swap_view; the detail path is show_detail,
 * render_detail, build_detail_body, redraw_detail_body. Edits made here pass through change_wiki,
 * which stores first and redraws after. Since answers can arrive late, request counters and the id
 * in detail_ decide whether one still applies.
 */
#include "ui/codex/codex_workspace.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/codex/codex_client.h"
#include "core/codex/codex_json.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"
#include "core/codex/codex_text.h"
#include "core/codex/wiki_update.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/codex/codex_share_dialog.h"
#include "ui/codex/codex_workspace_parts.h"
#include "ui/components/focused_factories.h"
#include "ui/components/ui_scale.h"
#include "ui/dialogs/prompts.h"

namespace corvale::codex {

namespace fs = std::filesystem;

namespace {

// Wraps at most `wrap` wide. A layout asks for the height at its own width, which may be wider
// than the label may grow: that height would be a line or more short.
class WrapLabel final : public QLabel {
  public:
    // `wrap` is in pixels, already scaled by the caller.
    WrapLabel(QWidget* parent, int wrap) : QLabel(parent), wrap_(wrap) {}
    // With wrap_ at 260 and a layout asking at 400, the answer is the height of the text broken at
    // 260.
    int heightForWidth(int width) const override {
        return QLabel::heightForWidth(std::min(width, wrap_));
    }

  private:
    int wrap_;
};

}  // namespace

// A `wrap` of 0 gives a plain one-line label from make_label. Above 0 it is the widest the text
// may grow, in unscaled units, and the label then sets its own font, colour and transparency
// because it does not come from make_label.
QLabel* codex_label(QWidget* parent, const QString& text, double points, bool bold,
                    std::string_view color, bool italic, int wrap) {
    QLabel* l = nullptr;
    if (wrap > 0) {
        l = new WrapLabel(parent, scaled(wrap));
        l->setText(text);
        l->setFont(scaled_font("Segoe UI", points, bold));
        l->setAttribute(Qt::WA_TranslucentBackground);
        set_label_color(l, qcolor(color));
    } else {
        l = make_label(parent, text, "Segoe UI", points, bold, qcolor(color));
    }
    if (italic) {
        QFont f = l->font();
        f.setItalic(true);
        l->setFont(f);
    }
    // The width limit must equal the wrap handed to WrapLabel, or the height it reports would
    // belong to a different line breaking.
    if (wrap > 0) {
        l->setWordWrap(true);
        l->setMaximumWidth(scaled(wrap));
    }
    return l;
}

// Sizes are given unscaled. A `width` of 0 sets no fixed width and leaves it to the layout, as the
// group headers do, and an empty `border` leaves the outline unset.
FocusedButton* codex_button(QWidget* parent, const QString& text, std::function<void()> command,
                            std::string_view fill, std::string_view hover, std::string_view color,
                            int width, int height, int radius, bool bold, std::string_view border) {
    auto* b = new FocusedButton(parent, text, std::move(command));
    if (width > 0)
        b->setFixedWidth(scaled(width));
    b->setFixedHeight(scaled(height));
    b->set_radius(radius);
    b->set_colors(qcolor(fill), qcolor(hover), qcolor(color));
    b->setFont(scaled_font("Segoe UI", 10, bold));
    b->setCursor(Qt::PointingHandCursor);
    if (!border.empty())
        set_outline(b, 1, qcolor(border));
    return b;
}

namespace {

// A library tile: releasing the mouse over it (or a label on it) shows the game's detail.
class CodexTile final : public FocusedFrame {
  public:
    // The featured look differs in fill and border colour alone; the behaviour is the same for
    // both kinds.
    CodexTile(QWidget* parent, bool featured, std::function<void()> on_release)
        : FocusedFrame(parent, qcolor(featured ? TILE_FEATURED_BG : TILE_BG), 11, 1,
                       qcolor(featured ? TILE_FEATURED_BORDER : FOCUSED_LINE)),
          on_release_(std::move(on_release)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // Accepting the press makes the tile the receiver of the matching release. An ignored press
    // would travel on to the parent, and the tile would never see the button come up.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // Letting go outside the tile cancels the click. The callback waits for the next turn of the
    // event loop because it replaces the view this tile belongs to; it is copied into the timer,
    // and the timer is dropped if the tile dies first.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QTimer::singleShot(0, this, [cb = on_release_] { cb(); });
        event->accept();
    }

  private:
    std::function<void()> on_release_;
};

QWidget* transparent(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// A replaced view leaves the tab at once and is destroyed once the event that replaced it is
// over: that event is often a click on one of its own buttons.
void retire(QWidget* old) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

// The trimmed name has no letter or digit to name a file after (it would share "untitled").
bool has_no_file_name(const std::string& name) {
    return slugify(name) == "untitled" && casefold(name).find("untitled") == std::string::npos;
}

}  // namespace

// The view is not there yet when the constructor returns from building the layout: the tab holds
// the heading, if asked for, and a stretch until build_library delivers the first view.
CodexWorkspace::CodexWorkspace(QWidget* host, CodexWorkspaceContext context, bool show_heading)
    : QWidget(host), ctx_(std::move(context)), show_heading_(show_heading) {
    setObjectName("codex-workspace");
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    if (show_heading_) {
        heading_ = section_heading(this, "Codex", "Your living guide to every game you play.");
        heading_->setObjectName("codex-heading");
        layout_->addSpacing(scaled(4));
        layout_->addWidget(heading_);
        layout_->addSpacing(scaled(16));
    }
    // This stretch has to stay the last item. swap_view and open_reader_on insert at count() - 1,
    // which means directly above it.
    layout_->addStretch(1);
    // A host without a layout gets one here, since the workspace is placed through the host's
    // layout and would otherwise not be sized with it.
    if (host != nullptr) {
        if (host->layout() == nullptr)
            new QVBoxLayout(host);
        host->layout()->addWidget(this);
    }
    show_library();
}

CodexWorkspace::~CodexWorkspace() {
    // A population run still going stops after its page; its result finds no owner.
    if (detail_ && detail_->cancel)
        detail_->cancel->store(true);
}

QWidget* CodexWorkspace::dialog_owner() {
    // The window the tab stands in: a dialog owned by a hidden window would open behind the
    // always-on-top panel.
    QWidget* host = window();
    if (host != nullptr && host->isVisible())
        return host;
    // With its own window hidden, the tab asks the context for an owner and settles for the hidden
    // window if there is none.
    QWidget* owner = ctx_.dialog_owner ? ctx_.dialog_owner() : nullptr;
    return owner != nullptr ? owner : host;
}

fs::path CodexWorkspace::dir() const {
    return ctx_.codex_dir.empty() ? config().CODEX_DIR : ctx_.codex_dir;
}

// build_plan hands the address of this object to its worker, so a context that supplies its own
// must keep it alive until such a call has ended.
ApiContext& CodexWorkspace::api() const {
    return ctx_.api != nullptr ? *ctx_.api : default_api_context();
}

// Asked anew at each use, so a changed accent shows in whatever is built next, while widgets
// already built keep their colours.
std::string CodexWorkspace::accent() const {
    const std::string a = ctx_.accent ? ctx_.accent() : std::string();
    return a.empty() ? std::string(ACCENT) : a;
}

// The default is a steady clock, whose value is no time of day. Results are good for comparing
// with each other, as the click guard does, and must not be stored or mixed with wall-clock times.
long long CodexWorkspace::now() const {
    if (ctx_.now_ms)
        return ctx_.now_ms();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The reader is looked up among the host's children instead of being kept in a field, so there is
// no second pointer to clear when the host is deleted.
ReaderWindow* CodexWorkspace::reader() const {
    return reader_host_ ? reader_host_->findChild<ReaderWindow*>() : nullptr;
}

// The pointer leads into detail_ and goes stale once a load or a save replaces the wiki, or the
// detail view is left. Callers should not keep it.
const json* CodexWorkspace::detail_wiki() const {
    return detail_ && detail_->wiki ? &*detail_->wiki : nullptr;
}

bool CodexWorkspace::population_running() const {
    return detail_ && detail_->running;
}

// The first view goes just above the stretch, later ones take the index of the view they replace.
// With a heading the items are spacing, heading, spacing and stretch, so count() is 4 and the view
// lands at 3; the next view is inserted at 3 as well and pushes the old one to 4 until it is
// retired.
void CodexWorkspace::swap_view(QWidget* fresh) {
    // The new view takes the old one's place before the old one goes, so the tab never shows
    // empty.
    const int at = view_ ? layout_->indexOf(view_) : layout_->count() - 1;
    layout_->insertWidget(at, fresh);
    if (view_)
        retire(view_);
    view_ = fresh;
    // A view that arrives while a reader is open, for example from a slow library load, must not
    // appear beside it. It waits hidden until close_reader shows it.
    if (!reader_host_)
        fresh->show();
    else
        fresh->hide();
}

// ---------------------------------------------------------------------------------------------
// Library

void CodexWorkspace::show_library() {
    // Each call takes a new number, and an answer whose number is no longer the latest is dropped.
    // Two quick calls therefore build one library, and show_detail raises the number too, to call
    // off a pending one.
    const int request = ++library_request_;
    run_then(
        this, "codex-library",
        [folder = dir()] {
            // The pages are counted in the work step, so what comes back is a few numbers per game
            // and not whole wikis.
            std::vector<TileInfo> tiles;
            for (const json& wiki : list_wikis(folder)) {
                TileInfo t;
                t.game = text_field(wiki, "game");
                for (const json& page : array_field(wiki, "pages")) {
                    if (!page.is_object())
                        continue;
                    // Entries that are not objects count neither as pages nor as written, which
                    // keeps `written` from exceeding `pages`.
                    ++t.pages;
                    t.written += is_written(page) ? 1 : 0;
                }
                t.categories = static_cast<int>(array_field(wiki, "categories").size());
                tiles.push_back(std::move(t));
            }
            return tiles;
        },
        [request](CodexWorkspace& self, const std::vector<TileInfo>& tiles) {
            if (request != self.library_request_)
                return;
            self.build_library(tiles);
        });
}

void CodexWorkspace::build_library(const std::vector<TileInfo>& tiles) {
    // The detail state is dropped here and not when the library is requested, because the old
    // detail view stays on screen and usable until the tiles are ready.
    if (detail_ && detail_->cancel)
        detail_->cancel->store(true);
    // From here on, late answers for that detail view find detail_ empty and return without
    // touching anything.
    detail_.reset();
    auto* frame = transparent(this);
    frame->setObjectName("codex-library");
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->addWidget(codex_label(frame, "Your Codex Library", 12, true, TEXT_MAIN));
    head->addStretch(1);
    head->addWidget(codex_label(frame, "Local to this device", 9, false, TEXT_DIM));
    col->addLayout(head);
    col->addSpacing(scaled(11));
    if (tiles.empty()) {
        QLabel* empty =
            codex_label(frame, "No Codices yet - start one below.", 10, false, TEXT_DIM, true);
        empty->setObjectName("codex-library-empty");
        col->addWidget(empty);
    } else {
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(scaled(10));
        grid->setVerticalSpacing(scaled(11));
        // The heading flag also selects the layout: one column with a heading, two without.
        const int columns = show_heading_ ? 1 : 2;
        for (int c = 0; c < columns; ++c)
            grid->setColumnStretch(c, 1);
        // Tiles fill the grid row by row. With two columns, tile 3 goes to row 1, column 1; the
        // first tile in the list is the featured one.
        for (size_t i = 0; i < tiles.size(); ++i)
            grid->addWidget(build_tile(frame, tiles[i], i == 0), static_cast<int>(i) / columns,
                            static_cast<int>(i) % columns);
        col->addLayout(grid);
    }
    col->addSpacing(scaled(13));
    col->addWidget(codex_label(frame, "New Codex", 12, true, TEXT_MAIN));
    col->addSpacing(scaled(11));
    col->addWidget(build_new_codex_card(frame));
    swap_view(frame);
}

// Releasing the mouse on the tile and pressing "Organize pages" both lead to the detail view,
// while "Open Codex" goes straight to the reader. The lambdas hold their own copy of the name
// because `tile` belongs to a list that is gone once the library is built.
QWidget* CodexWorkspace::build_tile(QWidget* parent, const TileInfo& tile, bool featured) {
    const std::string game = tile.game;
    auto* t = new CodexTile(parent, featured, [this, game] { show_detail(game); });
    t->setObjectName("codex-tile");
    t->setProperty("game", qs(game));
    auto* col = new QVBoxLayout(t);
    col->setContentsMargins(scaled(14), scaled(12), scaled(14), scaled(12));
    col->setSpacing(scaled(4));
    QString upper = qs(game).toUpper();
    col->addWidget(codex_label(t, upper, 8, true, featured ? ACCENT_LIGHT : TEXT_FAINT, false, 0));
    col->addWidget(codex_label(t,
                               QString("%1 of %2 pages written").arg(tile.written).arg(tile.pages),
                               12, true, TEXT_MAIN));
    QString blurb;
    if (tile.categories > 0)
        blurb = QString("%1 %2 of guides, reference pages, and practical notes.")
                    .arg(tile.categories)
                    .arg(tile.categories == 1 ? "category" : "categories");
    else
        blurb = "Local game knowledge, ready when you are.";
    col->addWidget(codex_label(t, blurb, 9, false, TEXT_DIM, false, show_heading_ ? 330 : 380));
    auto* row = new QHBoxLayout;
    row->setSpacing(scaled(6));
    auto* open = codex_button(
        t, "Open Codex", [this, game] { open_reader_for(game); }, accent(), FOCUSED_ACTIVE_HOVER,
        TEXT_MAIN, 92, 32, 8, true);
    open->setObjectName("codex-tile-open");
    auto* organize = codex_button(
        t, "Organize pages", [this, game] { show_detail(game); }, SECONDARY_BG,
        FOCUSED_ACTIVE_HOVER, TEXT_MAIN, 106, 32, 8, false, FOCUSED_LINE);
    organize->setObjectName("codex-tile-organize");
    row->addWidget(open);
    row->addWidget(organize);
    row->addStretch(1);
    col->addLayout(row);
    return t;
}

QWidget* CodexWorkspace::build_new_codex_card(QWidget* parent) {
    auto* card = new FocusedFrame(parent, qcolor(TILE_BG), 11, 1, qcolor(FOCUSED_LINE));
    card->setObjectName("codex-new-card");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(scaled(14), scaled(12), scaled(14), scaled(12));
    col->setSpacing(scaled(8));
    col->addWidget(codex_label(card, "NEW CODEX FOR", 8, true, ACCENT_LIGHT));
    auto* row = new QHBoxLayout;
    row->setSpacing(scaled(8));
    // The detected game is just the placeholder, so the entry itself stays empty. start_from_card
    // asks for the game again, and may use another one if detection has moved on since the card
    // was built.
    const std::string detected = ctx_.detected_game ? ctx_.detected_game() : std::string();
    const QString placeholder =
        std::string(trim(detected)).empty() ? QString("Game name...") : qs(detected);
    game_entry_ = new FocusedEntry(card, placeholder, qcolor(ENTRY_BG), qcolor(TEXT_MAIN), 8);
    game_entry_->setObjectName("codex-game-entry");
    game_entry_->setFixedHeight(scaled(36));
    set_outline(game_entry_, 1, qcolor(FOCUSED_LINE));
    QObject::connect(game_entry_, &QLineEdit::returnPressed, this, [this] { start_from_card(); });
    row->addWidget(game_entry_, 1);
    lore_button_ = codex_button(
        card, "Lore", [this] { set_focus_choice("lore"); }, SECONDARY_BG, FOCUSED_ACTIVE_HOVER,
        TEXT_DIM, 64, 32, 8, false, FOCUSED_LINE);
    lore_button_->setObjectName("codex-focus-lore");
    guides_button_ = codex_button(
        card, "How-tos", [this] { set_focus_choice("guides"); }, SECONDARY_BG, FOCUSED_ACTIVE_HOVER,
        TEXT_DIM, 72, 32, 8, false, FOCUSED_LINE);
    guides_button_->setObjectName("codex-focus-guides");
    auto* start = codex_button(
        card, "Start", [this] { start_from_card(); }, accent(), _darken_hex(accent()), TEXT_MAIN,
        58, 32, 8, true);
    start->setObjectName("codex-start");
    row->addWidget(lore_button_);
    row->addWidget(guides_button_);
    row->addWidget(start);
    col->addLayout(row);
    col->addWidget(codex_label(card,
                               "Ondrel plans the pages first. Choose Lore or How-tos, or leave "
                               "both unselected for a balanced Codex.",
                               9, false, TEXT_DIM, false, show_heading_ ? 360 : 720));
    // Created hidden with its width limit already set; start_from_card gives it a text and shows
    // it.
    card_error_ = codex_label(card, {}, 9, false, WARN_TEXT, false, show_heading_ ? 360 : 720);
    card_error_->setObjectName("codex-card-error");
    card_error_->hide();
    col->addWidget(card_error_);
    // Has to come after both focus buttons exist. focus_ outlives the card, so a rebuilt library
    // shows the earlier choice again.
    paint_focus_buttons();
    return card;
}

// The two buttons exclude each other, and pressing the lit one clears it. From "both", pressing
// Lore gives "lore", How-tos then gives "guides", and How-tos once more returns to "both".
void CodexWorkspace::set_focus_choice(const std::string& focus) {
    focus_ = focus_ == focus ? "both" : focus;
    paint_focus_buttons();
}

// "both" equals neither key, so neither button is lit then. A button can be null when its card has
// been destroyed, and is skipped.
void CodexWorkspace::paint_focus_buttons() {
    for (auto [button, key] :
         {std::pair{lore_button_.data(), "lore"}, std::pair{guides_button_.data(), "guides"}}) {
        if (button == nullptr)
            continue;
        const bool on = focus_ == key;
        button->set_colors(qcolor(on ? accent() : std::string(ANSWER_BG)),
                           qcolor(FOCUSED_ACTIVE_HOVER), qcolor(on ? TEXT_MAIN : TEXT_DIM));
        button->setProperty("selected", on);
    }
}

// A typed name wins over the detected game, and with neither nothing happens. Both are trimmed
// first, so an entry of spaces counts as empty.
void CodexWorkspace::start_from_card() {
    std::string name(trim(game_entry_ ? game_entry_->text().toStdString() : std::string()));
    if (name.empty())
        name = std::string(trim(ctx_.detected_game ? ctx_.detected_game() : std::string()));
    if (name.empty())
        return;
    if (has_no_file_name(name)) {
        // Every such name would share one file, and a new Codex would replace another game's.
        card_error_->setText("Use letters or digits in the game name.");
        card_error_->show();
        return;
    }
    // Nothing is created at this point. If the name already has a Codex, the detail view loads it;
    // otherwise the setup form appears.
    show_detail(name);
}

// ---------------------------------------------------------------------------------------------
// Reader

void CodexWorkspace::open_reader_for(const std::string& game) {
    // Opens the reader without a detail view, so detail_ is still empty and closing the reader
    // leads back to the library. If the load yields no wiki, the current view stays as it is.
    run_then(
        this, "codex-load", [game, folder = dir()] { return load_wiki(game, folder); },
        [](CodexWorkspace& self, std::optional<json> wiki) {
            if (wiki)
                self.open_reader_on(std::move(*wiki));
        });
}

// Takes its own copy of the wiki. The view underneath is hidden, not destroyed, so an expanded
// group or a started organizing session is still there after the reader closes.
void CodexWorkspace::open_reader_on(json wiki) {
    // 1. A previous host goes.
    if (reader_host_)
        delete reader_host_.data();
    // 2. The heading and the view make room.
    if (heading_)
        heading_->hide();
    if (view_)
        view_->hide();
    // 3. The host with its fixed height, filling the width.
    auto* host = new QWidget(this);
    host->setObjectName("codex-reader-host");
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    host->setFixedHeight(ctx_.reader_height ? ctx_.reader_height() : scaled(620));
    // Placed above the stretch and below the hidden view, which keeps its index for a later
    // swap_view.
    layout_->insertWidget(layout_->count() - 1, host);
    reader_host_ = host;
    // 4. The reader saves its own changes.
    ReaderOptions options;
    options.on_change = [](const json&) {};
    options.accent = accent();
    options.embedded = true;
    // Gaps in the reader's context are filled from the workspace, so both work on the same folder.
    // Otherwise the reader's saves would not show when close_reader reloads the view.
    options.context = ctx_.reader;
    if (options.context.codex_dir.empty())
        options.context.codex_dir = dir();
    if (options.context.api == nullptr)
        options.context.api = ctx_.api;
    // The back action runs inside the reader's own click: the host goes once that has returned.
    options.on_close = [link = link_to(this)] {
        link.post([](CodexWorkspace& self) { self.close_reader(); });
    };
    open_reader(host, std::move(wiki), std::move(options));
    host->show();
}

// Must not be called directly from the reader's own handlers, because it deletes the host, and the
// reader with it, on the spot. The hidden view is shown at once with its old content, and the
// reload then replaces what the reader changed.
void CodexWorkspace::close_reader() {
    if (reader_host_)
        delete reader_host_.data();
    if (heading_)
        heading_->show();
    if (view_)
        view_->show();
    // The reader's changes show: the current view again from disk.
    if (detail_)
        render_detail();
    else
        show_library();
}

// ---------------------------------------------------------------------------------------------
// Detail view

void CodexWorkspace::show_detail(const std::string& game) {
    // The flag reaches a population run of the game being left. It has to be set before detail_ is
    // replaced, since the pointer to it goes with the old state.
    if (detail_ && detail_->cancel)
        detail_->cancel->store(true);
    ++library_request_;  // a library still loading no longer replaces this
    detail_ = std::make_unique<Detail>();
    // The serial number is not reused, so answers meant for an earlier visit are told apart even
    // when the same game is opened again.
    detail_->id = ++detail_serial_;
    detail_->game = game;
    auto* frame = transparent(this);
    frame->setObjectName("codex-detail");
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* back = codex_button(
        frame, QString::fromUtf8("←  Back to Library"), [this] { show_library(); }, CARD_BG,
        SURFACE_RAISED, accent(), 132, 32, 12, true, BORDER_SUBTLE);
    back->set_text_alignment(Qt::AlignLeft | Qt::AlignVCenter);
    // At least its own text wide, so the label is never cut.
    back->setFixedWidth(
        std::max(scaled(132), back->fontMetrics().horizontalAdvance(back->text()) + scaled(28)));
    back->setObjectName("codex-back");
    col->addWidget(back, 0, Qt::AlignLeft);
    col->addSpacing(scaled(10));
    detail_->status = codex_label(frame, "Codex for: " + qs(game), 9, false, TEXT_DIM, false, 260);
    detail_->status->setObjectName("codex-status");
    col->addWidget(detail_->status);
    col->addSpacing(scaled(8));
    // An empty slot for the body. Redraws exchange what is in it, while the back button and the
    // status line above stay.
    detail_->body_layout = new QVBoxLayout;
    detail_->body_layout->setContentsMargins(0, 0, 0, 0);
    col->addLayout(detail_->body_layout);
    detail_->frame = frame;
    swap_view(frame);
    // The frame is already in place with its back button and status, so the user can leave while
    // the wiki loads.
    render_detail();
}

// An answer has to pass two tests: `id` drops those for a detail view since left, `load_request`
// those overtaken by a newer load of the same view. Without the second, a slow older read could
// overwrite fresher content.
void CodexWorkspace::render_detail() {
    if (!detail_)
        return;
    const int request = ++detail_->load_request;
    const int id = detail_->id;
    run_then(
        this, "codex-load",
        [game = detail_->game, folder = dir()] {
            CheckedWiki checked = load_wiki_checked(game, folder);
            return std::pair<std::optional<json>, QString>(std::move(checked.wiki),
                                                           qs(checked.problem));
        },
        [id, request](CodexWorkspace& self, std::pair<std::optional<json>, QString> r) {
            if (!self.detail_ || self.detail_->id != id || self.detail_->load_request != request)
                return;
            self.build_detail_body(std::move(r.first), r.second);
        });
}

// An empty `problem` means leave the status line alone, not clear it. The wiki is replaced before
// the redraw because the redraw reads it from detail_.
void CodexWorkspace::build_detail_body(std::optional<json> wiki, const QString& problem) {
    detail_->wiki = std::move(wiki);
    if (!problem.isEmpty())
        detail_->status->setText(problem);
    redraw_detail_body();
}

// Rebuilds the whole body from detail_, so a handler changes the state there and then calls this.
// detail_ must exist; the wiki may be empty.
void CodexWorkspace::redraw_detail_body() {
    Detail& d = *detail_;
    // Negative means not set yet. The guard starts with the first drawn body and later redraws
    // leave it alone, so opening one group does not block the click on the next.
    if (d.guard_until < 0)
        d.guard_until = now() + HEADER_CLICK_GUARD_MS;
    // The target is reset whenever it no longer names a category.
    if (d.target && d.wiki && category_name(*d.wiki, d.target) == "Uncategorized")
        d.target.reset();
    auto* body = transparent(d.frame);
    body->setObjectName("codex-detail-body");
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // A stored wiki whose page list is empty gets the setup form too, not just a game without a
    // wiki.
    const bool has_pages = d.wiki && !array_field(*d.wiki, "pages").empty();
    if (!has_pages) {
        col->addWidget(build_setup_form(body));
    } else {
        const json& w = *d.wiki;
        if (d.managing)
            col->addWidget(build_manage_card(body, w));
        col->addWidget(build_overview(body, w));
        col->addSpacing(scaled(4));
        col->addWidget(build_button_row(body));
        col->addSpacing(scaled(4));
        col->addWidget(build_page_tools(body, w));
        col->addWidget(build_population(body, w));
        col->addWidget(build_expansion_card(body));
    }
    // The new body goes in before the old one is retired, and the old one is not deleted right
    // away, as the redraw is often started by a button inside it.
    d.body_layout->addWidget(body);
    if (d.body)
        retire(d.body);
    d.body = body;
}

QWidget* CodexWorkspace::build_setup_form(QWidget* parent) {
    Detail& d = *detail_;
    auto* form = transparent(parent);
    form->setObjectName("codex-setup");
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(scaled(8));
    col->addWidget(codex_label(form, "No Codex wiki yet for " + qs(d.game) + ".", 10, false,
                               TEXT_DIM, true, 360));
    auto* row = new QHBoxLayout;
    row->addWidget(codex_label(form, "Focus:", 10, false, TEXT_DIM));
    auto* menu = new QComboBox(form);
    menu->setObjectName("codex-setup-focus");
    // The second argument is the key that build_plan receives; the first is only what the user
    // reads. The order matters as well, since the preselection below works by index.
    menu->addItem("Lore", "lore");
    menu->addItem("How-tos", "guides");
    menu->addItem("Both", "both");
    menu->setCurrentIndex(focus_ == "lore" ? 0 : focus_ == "guides" ? 1 : 2);
    menu->setFixedWidth(scaled(110));
    menu->setStyleSheet(
        QString("QComboBox { background:%1; color:%2; border:1px solid %3;"
                " border-radius:6px; padding:2px 6px; }")
            .arg(qs(std::string(CARD_BG)), qs(std::string(TEXT_MAIN)), qs(accent())));
    row->addWidget(menu);
    row->addStretch(1);
    col->addLayout(row);
    auto* angle = new FocusedEntry(form, "Optional: angle it toward...", qcolor(ENTRY_BG),
                                   qcolor(TEXT_MAIN), 8);
    angle->setObjectName("codex-setup-angle");
    angle->setFixedWidth(scaled(260));
    angle->setFixedHeight(scaled(32));
    set_outline(angle, 1, qcolor(FOCUSED_LINE));
    col->addWidget(angle);
    // The button takes its text and state from `planning`, so a form redrawn during a running plan
    // does not offer a second one. The lambda may hold raw pointers to the menu and the entry
    // because they are children of the same form as the button.
    d.build_button = codex_button(
        form, d.planning ? QString::fromUtf8("Planning…") : QString("Build my Codex"),
        [this, menu, angle] {
            build_plan(menu->currentData().toString().toStdString(),
                       std::string(trim(angle->text().toStdString())));
        },
        accent(), _darken_hex(accent()), TEXT_MAIN, 140, 32, 8, true);
    d.build_button->setObjectName("codex-build");
    d.build_button->setEnabled(!d.planning);
    col->addWidget(d.build_button);
    return form;
}

// Plans the pages first and stores them afterwards through change_wiki. Leaving the detail view
// before the plan arrives discards it, since saving starts in the answer and that returns early
// for another id.
void CodexWorkspace::build_plan(const std::string& focus, const std::string& angle) {
    Detail& d = *detail_;
    if (d.planning)
        return;
    d.planning = true;
    d.build_button->setEnabled(false);
    d.build_button->setText(QString::fromUtf8("Planning…"));
    d.status->setText({});
    ApiContext* api_ctx = &api();
    run_then(
        this, "codex-plan",
        [game = d.game, focus, angle, api_ctx] { return plan_wiki(game, focus, angle, *api_ctx); },
        [id = d.id](CodexWorkspace& self, const CodexResult& result) {
            if (!self.detail_ || self.detail_->id != id)
                return;
            Detail& dd = *self.detail_;
            if (!result.ok()) {
                // Cleared on failure so that another attempt gets past the check at the top. The
                // button is reset by hand because this path does not redraw the body.
                dd.planning = false;
                dd.status->setText("Error: " + qs(result.error.value_or("")));
                if (dd.build_button) {
                    dd.build_button->setEnabled(true);
                    dd.build_button->setText("Build my Codex");
                }
                return;
            }
            // Copied because the change runs in a later work step, when `result` is gone.
            const json pages = *result.value;
            const std::string game = dd.game;
            dd.planning = false;
            self.change_wiki(
                [pages, game](json& wiki, json&) {
                    // A null document means nothing is stored yet and a new wiki is started. An
                    // existing one, for instance with categories but no pages, is kept and the
                    // planned pages are added to it.
                    if (!wiki.is_object())
                        wiki = new_wiki(game);
                    for (const json& page : pages)
                        upsert_page(wiki, page);
                    return true;
                },
                // The reader opens on the new wiki, where the first page starts to be written.
                [](CodexWorkspace& me, const json&, const std::optional<json>& wiki) {
                    if (wiki)
                        me.open_reader_on(*wiki);
                });
        });
}

// `change` edits the document as stored at that moment, not the copy in detail_, so edits saved
// elsewhere in the meantime are kept. It returns whether to save and can leave data for `after` in
// `note`. It runs in the work step and must not touch widgets or the workspace. Leaving the view
// does not call off the save; the redraw and `after` are skipped.
void CodexWorkspace::change_wiki(std::function<bool(json& wiki, json& note)> change,
                                 ChangeDone after) {
    if (!detail_)
        return;
    struct Outcome {
        std::optional<json> wiki;
        json note;
    };
    run_then(
        this, "codex-save",
        [game = detail_->game, folder = dir(), change = std::move(change)] {
            Outcome out;
            out.wiki = update_wiki(game, folder, [&](std::optional<json>& stored) {
                // With nothing stored, `change` gets a null value and has to turn it into an
                // object itself, as the one in build_plan does.
                json doc = stored ? std::move(*stored) : json();
                const bool save = change(doc, out.note);
                if (doc.is_object())
                    stored = std::move(doc);
                return save;
            });
            return out;
        },
        [id = detail_->id, after = std::move(after)](CodexWorkspace& self, const Outcome& out) {
            if (!self.detail_ || self.detail_->id != id)
                return;
            if (!out.wiki) {
                // Gone or unusable meanwhile: the view shows what the store holds now.
                self.render_detail();
                return;
            }
            // The view is brought up to date first, so `after` already finds the saved wiki in
            // detail_ and may open a reader over the finished view.
            self.build_detail_body(out.wiki, {});
            if (after)
                after(self, out.note, out.wiki);
        });
}

// Groups the pages by category and draws a header for each group, with the page rows beneath those
// that are open. A category without pages still gets its header, with a count of 0.
QWidget* CodexWorkspace::build_overview(QWidget* parent, const json& wiki) {
    Detail& d = *detail_;
    auto* list = transparent(parent);
    list->setObjectName("codex-overview");
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    std::set<std::string> ids;
    std::vector<std::pair<std::string, std::string>> groups;  // id, name
    for (const json& category : array_field(wiki, "categories")) {
        const std::string id = text_field(category, "id");
        // The empty id is the key of the Uncategorized group, so a category without an id cannot
        // have a group of its own.
        if (id.empty())
            continue;
        ids.insert(id);
        groups.emplace_back(id, text_field(category, "name"));
    }
    // A page whose category_id matches no known category goes to the group "". With categories a
    // and b, a page that names c lands there and stays reachable. The pointers lead into `wiki`
    // and are used during this call.
    std::map<std::string, std::vector<const json*>> members;
    for (const json& page : array_field(wiki, "pages")) {
        if (!page.is_object())
            continue;
        const std::string id = text_field(page, "category_id");
        members[ids.contains(id) ? id : std::string()].push_back(&page);
    }
    // Uncategorized comes last, and just when it has pages.
    if (!members[""].empty())
        groups.emplace_back("", "Uncategorized");
    for (const auto& [id, name] : groups) {
        // Open groups are remembered by id in detail_, so they stay open across redraws even if
        // the category is renamed.
        const bool open = d.expanded.contains(id);
        const QString text = QString::fromUtf8(open ? "▾" : "▸") + "  " + qs(name) + "    " +
                             QString::number(members[id].size());
        auto* header = codex_button(
            list, text, [this, key = id] { toggle_group(key); }, CARD_BG, SURFACE_RAISED, TEXT_MAIN,
            0, 34, 12, true);
        header->set_text_alignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setObjectName("codex-group-header");
        header->setProperty("category", qs(id));
        col->addSpacing(scaled(6));
        col->addWidget(header);
        col->addSpacing(scaled(4));
        if (open)
            for (const json* page : members[id])
                col->addWidget(build_page_row(list, *page));
    }
    return list;
}

// Clicks before guard_until are ignored: with a guard of 5300, one at 5299 does nothing and one at
// 5300 counts. After that erase tells whether the group was open, and if it removed nothing the
// group is added.
void CodexWorkspace::toggle_group(const std::string& key) {
    Detail& d = *detail_;
    // A click that follows the tile's too closely is the same gesture, not a choice.
    if (now() < d.guard_until)
        return;
    if (!d.expanded.erase(key))
        d.expanded.insert(key);
    redraw_detail_body();
}

QWidget* CodexWorkspace::build_button_row(QWidget* parent) {
    Detail& d = *detail_;
    auto* row_w = transparent(parent);
    auto* row = new QHBoxLayout(row_w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(scaled(6));
    // Opens the wiki already loaded in detail_, without reading it from disk again as the tile's
    // button does.
    auto* open = codex_button(
        row_w, QString::fromUtf8("Open Codex ↗"),
        [this] {
            if (detail_ && detail_->wiki)
                open_reader_on(*detail_->wiki);
        },
        accent(), _darken_hex(accent()), TEXT_MAIN, 120);
    open->setObjectName("codex-open");
    // Label and colour are fixed when the row is built, so flipping `managing` needs the redraw to
    // show, and that also adds or removes the manage card.
    auto* manage = codex_button(
        row_w, d.managing ? "Done organizing" : "Manage categories",
        [this] {
            // The row's toggle keeps the selection.
            detail_->managing = !detail_->managing;
            redraw_detail_body();
        },
        d.managing ? accent() : std::string(CARD_BG), SURFACE_RAISED, TEXT_MAIN, 128, 32, 8, false,
        BORDER_SUBTLE);
    manage->setObjectName("codex-manage");
    auto* share = codex_button(
        row_w, "Share to Squad", [this] { open_share_dialog(); }, CARD_BG, SURFACE_RAISED,
        TEXT_MAIN, 110, 32, 8, false, BORDER_SUBTLE);
    share->setObjectName("codex-share");
    auto* del = codex_button(
        row_w, "Delete", [this] { confirm_delete(); }, "#00000000", DANGER_HOVER, DANGER_TEXT, 72);
    del->setObjectName("codex-delete");
    row->addWidget(open);
    row->addWidget(manage);
    row->addWidget(share);
    row->addWidget(del);
    row->addStretch(1);
    return row_w;
}

void CodexWorkspace::confirm_delete() {
    // A copy, because the view can change while the question is open. The check after the answer
    // makes sure that the game named in the question is still the one shown.
    const std::string game = detail_->game;
    const QString title = "Delete Codex";
    const QString message = "Delete the entire " + qs(game) +
                            " Codex?\n\nThis removes all of its local pages and cannot be undone.";
    bool yes = false;
    // A confirm callback from the context takes the place of the built-in prompt and gets the same
    // title and text.
    if (ctx_.confirm) {
        yes = ctx_.confirm(title, message);
    } else {
        QWidget* owner = dialog_owner();
        PromptStyle style;
        style.accent = accent();
        if (ctx_.font_size)
            style.font_size = ctx_.font_size();
        yes = _ask_confirmation(title, message, owner, style);
    }
    if (!yes || !detail_ || detail_->game != game)
        return;
    // Tells a running population to stop before the files go, so that it does not carry on with a
    // Codex the user has given up.
    if (detail_->cancel)
        detail_->cancel->store(true);
    run_then(
        this, "codex-delete",
        [game, folder = dir()] {
            // Held during the delete, so that another holder of this wiki's lock finishes first
            // and none starts halfway through.
            std::lock_guard<std::mutex> hold(wiki_lock(wiki_path(game, folder)));
            return delete_wiki(game, folder);
        },
        [game](CodexWorkspace& self, bool removed) {
            // If nothing was removed, the detail view stays and no toast claims otherwise.
            if (!removed)
                return;
            if (self.ctx_.show_toast)
                self.ctx_.show_toast(qs(game) + " Codex deleted.");
            self.show_library();
        });
}

// The dialog gets its own copies of the wiki and the API context, so edits made while it is open
// are not part of what is sent. It deletes itself on closing, which is why no pointer is kept.
void CodexWorkspace::open_share_dialog() {
    if (!detail_ || !detail_->wiki)
        return;
    QWidget* owner = ctx_.dialog_owner ? ctx_.dialog_owner() : nullptr;
    const json font = ctx_.font_size ? ctx_.font_size() : json(13);
    auto* dialog = new CodexShareDialog(owner != nullptr ? owner : window(), *detail_->wiki, api(),
                                        accent(), font);
    dialog->show();
}

// The workspace becomes a child of `parent`, which then owns it, and its constructor has already
// added it to the parent's layout. With a null parent the caller owns it.
CodexWorkspace* _build_codex_tab(QWidget* parent, CodexWorkspaceContext context,
                                 bool show_heading) {
    return new CodexWorkspace(parent, std::move(context), show_heading);
}

}  // namespace corvale::codex
