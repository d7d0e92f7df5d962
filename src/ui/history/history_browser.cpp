/*
 * Shows saved conversations page by page and lets the user search, filter, reopen, bookmark or
 * clear them. Each change of search, game, page or stored data ends in render_list, which copies
 * the current filters, has a worker read the files, and hands a Read back to show_read. That
 * method builds a whole new page widget and then deletes the old one. A generation number ties
 * each result to its request, so that only the newest is shown. Widgets and page state are touched
 * outside the worker function, which works on copies alone.
 */
#include "ui/history/history_browser.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <optional>

#include "core/builds/trim_text.h"
#include "core/codex/codex_json.h"
#include "core/conversation/bookmarks_store.h"
#include "core/conversation/history_store.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/history/browser_text.h"
#include "ui/history/browser_widgets.h"

namespace corvale {

namespace {

using codex::text_field;

// A missing or non-numeric time gives 0, as get<double>() would throw on a string.
double timestamp_of(const json& entry) {
    const auto found = entry.find("timestamp");
    return found != entry.end() && found->is_number() ? found->get<double>() : 0.0;
}

}  // namespace

// One finished read, passed by value from the worker to the browser. It holds only the entries of
// one page, however many matched.
struct HistoryBrowser::Read {
    std::uint64_t generation = 0;
    json entries = json::array();  // the entries of the page shown
    // Runs parallel to `entries`: item i tells whether the last turn of entry i is bookmarked.
    std::vector<bool> bookmarked;
    // Counts the matches on all pages, not just those in `entries`.
    size_t total = 0;
    // Zero-based and already limited to the pages that exist, so it may be lower than the page
    // asked for.
    size_t page = 0;
    // Set only when the request asked for the games; an empty optional leaves the menu untouched.
    std::optional<std::vector<std::string>> games;
};

HistoryBrowser::HistoryBrowser(QWidget* parent, HistoryBrowserContext context)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName("history_browser");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    column->addWidget(browser_header(
        this, QStringLiteral("SAVED CONVERSATIONS"), QStringLiteral("History"),
        QStringLiteral("Search and reopen the conversations Corvale stores locally."), [this] {
            // `done` is a copy, so moving it away leaves the callback in `ctx_` usable for another
            // click.
            if (auto done = ctx_.on_done)
                after_click(std::move(done));
        }));
    column->addSpacing(scaled(12));

    // 2. Filters, right-aligned.
    auto* filters = new QHBoxLayout();
    filters->addStretch(1);
    search_ = new FocusedEntry(this, QStringLiteral("Search past questions & answers..."),
                               qcolor(CARD_BG), qcolor(TEXT_MAIN), 8);
    search_->setObjectName("history_search");
    search_->setFixedSize(scaled(220), scaled(30));
    search_->setFont(scaled_font("Segoe UI", 10));
    // Key releases in the entry pass through eventFilter, which starts the pause before a search.
    search_->installEventFilter(this);
    filters->addWidget(search_);
    menu_ = browser_game_menu(this, 140, ctx_.accent);
    filters->addWidget(menu_);
    column->addLayout(filters);
    column->addSpacing(scaled(10));

    // Single-shot, so one pause in typing causes one read; new search text also returns to the
    // first page.
    search_timer_.setSingleShot(true);
    search_timer_.setInterval(HISTORY_SEARCH_PAUSE_MS);
    connect(&search_timer_, &QTimer::timeout, this, [this] {
        page_ = 0;
        render_list();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] { render_first_page_now(); });
    // `activated` is sent for a user's choice only, and also when the same game is chosen again,
    // so filling the menu from code starts no read.
    connect(menu_, &QComboBox::activated, this, [this](int) { render_first_page_now(); });

    // 3. "Conversations" and, when there is a history, "Clear All History".
    auto* heading = new QHBoxLayout();
    heading->addWidget(
        make_label(this, QStringLiteral("Conversations"), "Segoe UI", 12, true, qcolor(TEXT_MAIN)));
    heading->addStretch(1);
    clear_ = browser_button(
        this, QStringLiteral("Clear All History"), [this] { clear_all(); }, 132, 32, 9,
        qcolor(CARD_BG), QColor("#3B1D2B"), QColor("#FF8A9A"), true);
    clear_->setObjectName("history_clear_all");
    // Stays hidden until the first accepted read tells whether there is anything to clear.
    clear_->hide();
    heading->addWidget(clear_);
    column->addLayout(heading);
    column->addSpacing(scaled(8));

    // 4. The list, filled by the first read.
    list_ = new QWidget(this);
    list_->setObjectName("history_list");
    list_->setAttribute(Qt::WA_TranslucentBackground);
    auto* list_layout = new QVBoxLayout(list_);
    list_layout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list_);
    column->addStretch(1);

    // The browser puts itself into the parent's layout if there is one; otherwise the caller has
    // to place it.
    if (parent != nullptr) {
        if (QLayout* host = parent->layout())
            host->addWidget(this);
    }
    // Comes last because the read takes its filters from `search_` and `menu_`, and its result
    // goes into `list_`.
    render_list();
}

bool HistoryBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter has already started a read through returnPressed, so its release must not start
        // another. For other keys, start() restarts a running timer, which counts the pause from
        // the last release.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            search_timer_.start();
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryBrowser::render_first_page_now() {
    // A pause still running would otherwise fire later and repeat this read.
    search_timer_.stop();
    page_ = 0;
    render_list();
}

void HistoryBrowser::go_to_page(size_t page) {
    // Without pages, `page_count_ - 1` would wrap round to the largest size_t.
    if (page_count_ == 0)
        return;
    page_ = std::min(page, page_count_ - 1);
    render_list();
}

void HistoryBrowser::render_list() {
    // Makes every earlier request out of date, including one still being read.
    const std::uint64_t generation = ++generation_;
    // Widgets belong to the GUI thread, so their values are copied here before the worker starts.
    const std::string filter = game_menu_filter(menu_);
    const std::string search = trim_text(search_->text().toStdString());
    // Stays true until a result with games has been accepted. If the first read is overtaken, the
    // one that replaces it asks for them too.
    const bool want_games = !games_loaded_;
    // The worker function captures values and never `this`, so it does not depend on the browser
    // while it reads. The second function receives the browser as an argument and applies the
    // result.
    run_then(
        this, "history-browser-read",
        [generation, filter, search, want_games, page = page_, history = ctx_.history_file,
         bookmarks = ctx_.bookmarks_file] {
            Read read;
            read.generation = generation;
            json all = history_store::list_entries(filter, search, history);
            read.total = all.size();
            // Rounds up: 5 matches at 2 per page give (5 + 1) / 2 = 3 pages, and none give 0.
            const size_t pages = (read.total + HISTORY_PAGE_SIZE - 1) / HISTORY_PAGE_SIZE;
            // The list may have shrunk since the page was chosen: with page index 2 requested and
            // 4 matches left, there are 2 pages and index 1 is shown.
            read.page = pages == 0 ? 0 : std::min(page, pages - 1);
            // Page index 2 of 5 matches starts at entry 4 and stops at `total`, so the last page
            // holds one entry.
            for (size_t i = read.page * HISTORY_PAGE_SIZE;
                 i < read.total && i < (read.page + 1) * HISTORY_PAGE_SIZE; ++i) {
                const json turns = history_store::entry_turns(all[i]);
                const json last = turns.empty() ? json::object() : turns.back();
                // A conversation counts as bookmarked by the question and answer of its last turn,
                // the same pair toggle_bookmark uses. Only the entries of this page are looked up.
                read.bookmarked.push_back(
                    bookmarks_store::is_bookmarked(text_field(last, "question"),
                                                   text_field(last, "answer"), bookmarks)
                        .has_value());
                // Moved only after its turns have been read, since the move empties `all[i]`.
                read.entries.push_back(std::move(all[i]));
            }
            if (want_games)
                read.games = history_store::list_known_games(history);
            return read;
        },
        [](HistoryBrowser& browser, Read read) {
            // A newer request has been made since, and its result will follow. Showing this one
            // could put back an old filter or page for a moment.
            if (read.generation != browser.generation_)
                return;
            browser.show_read(read);
        });
}

// Replaces the visible page with the result. Everything that refers to the old page's pager is
// reset before the new one is built.
void HistoryBrowser::show_read(const Read& read) {
    if (read.games) {
        fill_game_menu(menu_, *read.games);
        games_loaded_ = true;
        // Offered only when there was a history to clear as the page opened.
        clear_->setVisible(read.total > 0);
    }
    // Takes over the limited page number, so that Previous and Next count from the page really
    // shown.
    page_ = read.page;
    page_count_ = (read.total + HISTORY_PAGE_SIZE - 1) / HISTORY_PAGE_SIZE;
    // These point into the page about to be deleted, and a result of one page or none creates no
    // replacements. Their accessors then return null.
    next_ = nullptr;
    previous_ = nullptr;
    page_label_ = nullptr;

    auto* content = new QWidget(list_);
    content->setObjectName("history_page");
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaled(8));
    if (read.total == 0) {
        QLabel* empty = wrapped_label(content, QStringLiteral("No matching history yet."), 10,
                                      false, qcolor(TEXT_DIM), 0, true);
        empty->setObjectName("history_empty");
        column->addWidget(empty);
    } else {
        for (size_t i = 0; i < read.entries.size(); ++i)
            column->addWidget(build_card(read.entries[i], read.bookmarked[i]));
    }
    if (page_count_ > 1) {
        auto* pager = new QHBoxLayout();
        auto style = [](FocusedButton* b) {
            b->set_colors(qcolor(CARD_BG), qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN));
            set_outline(b, 1, qcolor(BORDER_SUBTLE));
        };
        // Page buttons only request a read; the page they sit on stays until its result arrives.
        previous_ = browser_button(
            content, QStringLiteral("\u2039 Previous"),
            [this] { go_to_page(page_ == 0 ? 0 : page_ - 1); }, 86, 30, 11, qcolor(CARD_BG),
            qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN), false);
        style(previous_);
        previous_->setObjectName("history_previous");
        // At either end of the list the button that leads nowhere is disabled but keeps its place.
        previous_->setEnabled(page_ > 0);
        // `page_` counts from 0 and the label from 1, so index 0 of 3 pages reads "Page 1 of 3".
        page_label_ = make_label(content, QString("Page %1 of %2").arg(page_ + 1).arg(page_count_),
                                 "Segoe UI", 10, true, qcolor(TEXT_DIM));
        page_label_->setObjectName("history_page_label");
        next_ = browser_button(
            content, QStringLiteral("Next \u203A"), [this] { go_to_page(page_ + 1); }, 70, 30, 11,
            qcolor(CARD_BG), qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN), false);
        style(next_);
        next_->setObjectName("history_next");
        next_->setEnabled(page_ + 1 < page_count_);
        pager->addWidget(previous_);
        pager->addStretch(1);
        pager->addWidget(page_label_);
        pager->addStretch(1);
        pager->addWidget(next_);
        column->addLayout(pager);
    }
    // The new page is in place before the old one goes.
    list_->layout()->addWidget(content);
    // The QPointer is null on the first result and would also become null if the page had been
    // destroyed elsewhere, so nothing is deleted twice.
    if (shown_)
        delete shown_.data();
    shown_ = content;
    // Counts shown results only; a dropped one does not raise it.
    ++rendered_;
    // Called last, when the page number, pager pointers and widgets all describe the new list.
    if (on_rendered)
        on_rendered();
}

// The title comes from the first turn, the preview from the last. The card starts under `list_`,
// and adding it to the page's layout moves it under that page, so it is deleted together with the
// page.
QWidget* HistoryBrowser::build_card(const json& entry, bool bookmarked) {
    const json turns = history_store::entry_turns(entry);
    const json first = turns.empty() ? json::object() : turns.front();
    const json last = turns.empty() ? json::object() : turns.back();
    FocusedFrame* card = browser_card(list_);
    card->setObjectName("history_card");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(scaled(14), scaled(12), scaled(14), scaled(12));
    column->setSpacing(scaled(6));

    std::string title = text_field(first, "question");
    // Also covers an entry without turns, for which `first` is an empty object.
    if (title.empty())
        title = "Conversation";
    QLabel* title_label =
        wrapped_label(card, QString::fromStdString(title), 12, true, qcolor(TEXT_MAIN), 720);
    title_label->setObjectName("history_card_title");
    column->addWidget(title_label);

    std::string game = text_field(entry, "game_name");
    if (game.empty())
        game = "General";
    const std::string meta = game + " \u00B7 " + messages_in_conversation(turns.size()) +
                             " \u00B7 " + browser_timestamp(timestamp_of(entry));
    QLabel* meta_label =
        make_label(card, QString::fromStdString(meta), "Segoe UI", 9, false, qcolor(ACCENT_LIGHT));
    meta_label->setObjectName("history_card_meta");
    column->addWidget(meta_label);

    auto* preview_row = new QHBoxLayout();
    preview_row->addWidget(
        browser_tile(card, QStringLiteral("O"), QColor("#D9C8FF"), "Segoe UI", 10), 0,
        Qt::AlignTop);
    QLabel* preview = wrapped_label(
        card,
        QString::fromStdString(answer_preview(text_field(last, "answer"), HISTORY_PREVIEW_LIMIT)),
        11, true, qcolor(TEXT_MAIN), 720);
    preview->setObjectName("history_card_preview");
    preview_row->addWidget(preview, 1);
    column->addLayout(preview_row);

    auto* actions = new QHBoxLayout();
    // `entry` is captured by value because the Read it came from is gone by the time of a click.
    // leave_then takes its own copies of the callbacks, as leaving may destroy `ctx_`.
    FocusedButton* open = browser_button(
        card, QStringLiteral("Open conversation"),
        [this, entry] { leave_then(ctx_.on_done, ctx_.open_conversation, entry); }, 136, 32, 9,
        QColor(QString::fromStdString(ctx_.accent)),
        QColor(QString::fromStdString(_darken_hex(ctx_.accent, 0.8))), QColor("#FFFFFF"), false);
    open->setObjectName("history_open");
    actions->addWidget(open);
    // The star shows the state at the time of the read; a click checks the store again.
    FocusedButton* mark = browser_button(
        card, bookmarked ? QStringLiteral("\u2605 Bookmarked") : QStringLiteral("\u2606 Bookmark"),
        [this, entry] { toggle_bookmark(entry); }, 118, 32, 9, qcolor(CARD_BG),
        qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN), true);
    mark->setObjectName("history_bookmark");
    actions->addWidget(mark);
    actions->addStretch(1);
    column->addLayout(actions);
    return card;
}

void HistoryBrowser::toggle_bookmark(const json& entry) {
    const json turns = history_store::entry_turns(entry);
    // A bookmark is made from the last turn, so an entry without turns has nothing to save.
    if (turns.empty())
        return;
    const json& last = turns.back();
    const std::string question = text_field(last, "question");
    const std::string answer = text_field(last, "answer");
    // The store decides between adding and removing, not the star on the card, which may be out of
    // date if the bookmark changed elsewhere.
    if (const auto id = bookmarks_store::is_bookmarked(question, answer, ctx_.bookmarks_file)) {
        bookmarks_store::remove_bookmark(*id, ctx_.bookmarks_file);
        if (ctx_.show_toast)
            ctx_.show_toast("Removed from Bookmarks.");
    } else {
        std::string mode = text_field(last, "mode");
        if (mode.empty())
            mode = "general";
        // Anything but an array is replaced by an empty one, so the bookmark gets a list of
        // sources in each case.
        const auto sources = last.find("sources");
        bookmarks_store::add_bookmark(
            question, answer, text_field(entry, "game_name"), mode,
            sources != last.end() && sources->is_array() ? *sources : json::array(),
            ctx_.bookmarks_file);
        if (ctx_.show_toast)
            ctx_.show_toast("Saved to Bookmarks.");
    }
    // Reads the same page again, which redraws the star from the stored state.
    render_list();
}

void HistoryBrowser::clear_all() {
    // A refusal returns before anything is deleted or redrawn.
    if (ctx_.confirm_clear && !ctx_.confirm_clear())
        return;
    history_store::clear_all(ctx_.history_file);
    page_ = 0;
    render_list();
}

}  // namespace corvale
