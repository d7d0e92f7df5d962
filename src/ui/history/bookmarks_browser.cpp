/*
 * Shows saved answers as cards under a header with a game filter, and lets the user ask one again
 * or remove it. The constructor builds the frame and calls render_list(), which reads the store in
 * one callback and rebuilds the list in a second. Choosing a game or removing a card goes through
 * render_list() again. Cards are built in batches by show_more(), first after a read and then as
 * the user scrolls near the end. The counter generation_ ties each result to its request, so only
 * the latest one is displayed.
 */
#include "ui/history/bookmarks_browser.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "core/codex/codex_json.h"
#include "core/conversation/bookmarks_store.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/history/browser_text.h"
#include "ui/history/browser_widgets.h"

namespace corvale {

namespace {

using codex::text_field;

// What one read hands to the rebuild step. An absent games list means it was not asked for, and
// the menu is then left as it is.
struct BookmarksRead {
    std::uint64_t generation = 0;
    json bookmarks;
    std::optional<std::vector<std::string>> games;
};

}  // namespace

BookmarksBrowser::BookmarksBrowser(QWidget* parent, BookmarksBrowserContext context)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName("bookmarks_browser");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header, with the game menu 12 px left of "Done".
    QWidget* header = browser_header(
        this, QStringLiteral("SAVED ANSWERS"), QStringLiteral("Bookmarks"),
        QStringLiteral("Answers worth keeping, filtered by the game they belong to."), [this] {
            // A copy is handed over, so ctx_.on_done stays in place for later use by the card
            // buttons; when it is empty the click does nothing.
            if (auto done = ctx_.on_done)
                after_click(std::move(done));
        });
    auto* row = static_cast<QHBoxLayout*>(header->layout());
    menu_ = browser_game_menu(header, 146, ctx_.accent);
    // Both inserts go before the row's last item: [.., last] becomes [.., menu, last] and then
    // [.., menu, gap, last]. The cast relies on the header having a horizontal layout.
    row->insertWidget(row->count() - 1, menu_, 0, Qt::AlignTop);
    row->insertSpacing(row->count() - 1, scaled(12));
    // activated fires on a user's choice only, so filling the menu from a finished read does not
    // start another read.
    connect(menu_, &QComboBox::activated, this, [this](int) { render_list(); });
    column->addWidget(header);
    column->addSpacing(scaled(12));

    // 2. The scrollable list.
    scroll_ = focused_scrollable_frame(this);
    scroll_->setObjectName("bookmarks_scroll");
    auto* inner = new QVBoxLayout(scroll_->content());
    inner->setContentsMargins(0, 0, scaled(6), 0);
    column->addWidget(scroll_, 1);
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Loads ahead of the end: if scaled(400) is 400 and the maximum is 2000, the next batch is
        // built from value 1600 on. Adding cards raises the maximum, which moves the threshold
        // further down.
        if (value >= bar->maximum() - scaled(400))
            show_more();
    });

    if (parent != nullptr) {
        if (QLayout* host = parent->layout())
            host->addWidget(this);
    }
    render_list();
}

void BookmarksBrowser::render_list() {
    // Numbers this request so that a late answer can be recognised. If the filter changes twice,
    // giving 2 and 3, the result of 2 is dropped whenever it arrives, because generation_ is
    // already 3.
    const std::uint64_t generation = ++generation_;
    run_then(
        this, "bookmarks-browser-read",
        [generation, filter = game_menu_filter(menu_), want_games = !games_loaded_,
         file = ctx_.bookmarks_file] {
            // Works only on the captured copies and never touches the browser, whose members
            // belong to the second callback.
            BookmarksRead read;
            read.generation = generation;
            read.bookmarks = bookmarks_store::list_bookmarks(filter, file);
            // Wanted until one result has been applied. A dropped result leaves games_loaded_
            // false, and the request that replaced it was made with the flag still false, so it
            // reads the games too.
            if (want_games)
                read.games = bookmarks_store::list_known_games(file);
            return read;
        },
        [](BookmarksBrowser& browser, BookmarksRead read) {
            if (read.generation != browser.generation_)
                return;
            if (read.games) {
                fill_game_menu(browser.menu_, *read.games);
                browser.games_loaded_ = true;
            }
            browser.bookmarks_ = std::move(read.bookmarks);
            // Reset together with bookmarks_, since show_more() uses the count as its index into
            // the new list.
            browser.shown_count_ = 0;
            auto* content = new QWidget(browser.scroll_->content());
            content->setObjectName("bookmarks_list");
            content->setAttribute(Qt::WA_TranslucentBackground);
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(scaled(8));
            auto* host = static_cast<QVBoxLayout*>(browser.scroll_->content()->layout());
            host->insertWidget(0, content);
            // Deleted at once rather than later, so the old and new lists are not laid out one
            // above the other. The old cards and their buttons go with it.
            if (browser.shown_)
                delete browser.shown_.data();
            browser.shown_ = content;
            if (browser.bookmarks_.empty()) {
                QLabel* empty = wrapped_label(
                    content,
                    QStringLiteral("No bookmarks yet - save an answer worth keeping with the "
                                   "\U0001F516 icon under any answer."),
                    10, false, qcolor(TEXT_DIM), 320, true);
                empty->setObjectName("bookmarks_empty");
                column->addWidget(empty);
                column->addStretch(1);
            } else {
                // The stretch must be in place before the first batch: show_more() inserts in
                // front of the last item, which keeps the cards in order and packed at the top.
                column->addStretch(1);
                browser.show_more();
            }
            // Counts the results that were displayed; dropped ones return before this.
            ++browser.rendered_;
        });
}

void BookmarksBrowser::show_more() {
    // Before the first result there is no list to add to, and once all cards are built further
    // scrolling does nothing.
    if (!shown_ || shown_count_ >= bookmarks_.size())
        return;
    auto* column = static_cast<QVBoxLayout*>(shown_->layout());
    // The last batch may be short: with a batch size of 10 and 25 bookmarks, the count goes 10,
    // 20, 25.
    const size_t end = std::min(bookmarks_.size(), shown_count_ + BOOKMARK_CARD_BATCH);
    for (; shown_count_ < end; ++shown_count_)
        column->insertWidget(column->count() - 1, build_card(bookmarks_[shown_count_]));
}

QWidget* BookmarksBrowser::build_card(const json& bookmark) {
    FocusedFrame* card = browser_card(shown_);
    card->setObjectName("bookmark_card");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(scaled(14), scaled(12), scaled(14), scaled(12));
    column->setSpacing(scaled(6));

    auto* top = new QHBoxLayout();
    top->addWidget(
        browser_tile(card, QStringLiteral("\u2605"), qcolor(ACCENT_LIGHT), "Segoe UI Symbol", 14),
        0, Qt::AlignTop);
    auto* text = new QVBoxLayout();
    QLabel* question = wrapped_label(card, QString::fromStdString(text_field(bookmark, "question")),
                                     12, true, qcolor(TEXT_MAIN), 680);
    question->setObjectName("bookmark_question");
    text->addWidget(question);
    std::string game = text_field(bookmark, "game_name");
    if (game.empty())
        game = "General";
    // A missing or non-numeric timestamp is passed on as 0, so a damaged entry still gets its
    // card.
    double when = 0;
    if (const auto t = bookmark.find("timestamp"); t != bookmark.end() && t->is_number())
        when = t->get<double>();
    QLabel* meta =
        make_label(card, QString::fromStdString(game + " \u00B7 " + browser_timestamp(when)),
                   "Segoe UI", 9, false, qcolor(ACCENT_LIGHT));
    meta->setObjectName("bookmark_meta");
    text->addWidget(meta);
    top->addLayout(text, 1);
    column->addLayout(top);

    QLabel* preview = wrapped_label(card,
                                    QString::fromStdString(answer_preview(
                                        text_field(bookmark, "answer"), BOOKMARK_PREVIEW_LIMIT)),
                                    10, false, qcolor(TEXT_MAIN), 740);
    preview->setObjectName("bookmark_preview");
    // The same indent as the action row below, so the preview and the buttons share a left edge.
    preview->setContentsMargins(scaled(52), 0, 0, 0);
    column->addWidget(preview);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(scaled(52), 0, 0, 0);
    FocusedButton* again = browser_button(
        card, QStringLiteral("Ask Again"),
        [this, bookmark] { leave_then(ctx_.on_done, ctx_.ask_again, bookmark); }, 104, 32, 9,
        QColor(QString::fromStdString(ctx_.accent)),
        QColor(QString::fromStdString(_darken_hex(ctx_.accent, 0.8))), QColor("#FFFFFF"), false);
    again->setObjectName("bookmark_ask_again");
    actions->addWidget(again);
    FocusedButton* remove = browser_button(
        card, QStringLiteral("Remove"),
        [this, id = text_field(bookmark, "id")] {
            // Removal comes before the new read, so that read no longer finds the entry. Any
            // earlier read still under way loses its number in render_list() and cannot bring the
            // card back.
            bookmarks_store::remove_bookmark(id, ctx_.bookmarks_file);
            render_list();
        },
        86, 32, 9, qcolor(CARD_BG), QColor("#3B1D2B"), QColor("#FF8A9A"), true);
    remove->setObjectName("bookmark_remove");
    actions->addWidget(remove);
    actions->addStretch(1);
    column->addLayout(actions);
    return card;
}

}  // namespace corvale
