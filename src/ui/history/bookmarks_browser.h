#pragma once
// The bookmarks browser: every bookmarked answer that passes the game filter, newest first, each
// put back into the composer ("Ask Again") or removed. The file is read on a worker; cards are
// built in batches as the list is scrolled, so ten thousand bookmarks open as fast as ten.

#include <QComboBox>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/app/config.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

inline constexpr size_t BOOKMARK_CARD_BATCH = 40;

struct BookmarksBrowserContext {
    std::filesystem::path bookmarks_file;
    std::function<void()> on_done;
    // After on_done: start over, switch to the bookmark's game, put its question in the composer.
    std::function<void(const json& bookmark)> ask_again;
    std::string accent = std::string(ACCENT);
};

class BookmarksBrowser : public QWidget {
  public:
    BookmarksBrowser(QWidget* parent, BookmarksBrowserContext context);

    void render_list();
    // Builds the next batch of cards (also when the list is scrolled near its end).
    void show_more();

    std::uint64_t rendered() const { return rendered_; }
    size_t listed() const { return bookmarks_.size(); }
    size_t cards_shown() const { return shown_count_; }
    QComboBox* game_menu() const { return menu_; }
    FocusedScrollableFrame* scroll() const { return scroll_; }
    QWidget* list_host() const { return shown_; }

  private:
    QWidget* build_card(const json& bookmark);

    BookmarksBrowserContext ctx_;
    QComboBox* menu_ = nullptr;
    FocusedScrollableFrame* scroll_ = nullptr;
    QPointer<QWidget> shown_;
    json bookmarks_ = json::array();
    size_t shown_count_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t rendered_ = 0;
    bool games_loaded_ = false;
};

}  // namespace corvale
