#pragma once
// The history browser: stored conversations two per page, searchable (after a 160 ms pause in
// typing) and filterable by game, each reopened into the chat or bookmarked. The history file is
// read and filtered on a worker, so a large file never holds the main loop; a result overtaken
// by a newer request is dropped.

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

struct HistoryBrowserContext {
    std::filesystem::path history_file;
    std::filesystem::path bookmarks_file;
    std::function<void()> on_done;
    // Reopens a stored conversation (after on_done): start over, switch the game, take its turns.
    std::function<void(const json& entry)> open_conversation;
    std::function<void(const std::string&)> show_toast;
    // Asked before the whole history goes; empty clears at once.
    std::function<bool()> confirm_clear;
    std::string accent = std::string(ACCENT);
};

class HistoryBrowser : public QWidget {
  public:
    HistoryBrowser(QWidget* parent, HistoryBrowserContext context);

    // Reads the list again (on a worker) and shows the current page.
    void render_list();
    void go_to_page(size_t page);
    // Enter in the search entry and a game choice: no pause, back to page 1.
    void render_first_page_now();

    size_t page() const { return page_; }
    size_t page_count() const { return page_count_; }
    // Requests answered so far (tests and the benchmark wait on it).
    std::uint64_t rendered() const { return rendered_; }
    FocusedEntry* search_entry() const { return search_; }
    QComboBox* game_menu() const { return menu_; }
    FocusedButton* clear_button() const { return clear_; }
    FocusedButton* next_button() const { return next_; }
    FocusedButton* previous_button() const { return previous_; }
    QLabel* page_label() const { return page_label_; }
    QWidget* list_host() const { return list_; }
    QTimer* search_timer() { return &search_timer_; }
    // Called on the main loop after each list is shown.
    std::function<void()> on_rendered;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Read;
    void show_read(const Read& read);
    QWidget* build_card(const json& entry, bool bookmarked);
    void toggle_bookmark(const json& entry);
    void clear_all();

    HistoryBrowserContext ctx_;
    FocusedEntry* search_ = nullptr;
    QComboBox* menu_ = nullptr;
    FocusedButton* clear_ = nullptr;
    QWidget* list_ = nullptr;
    QPointer<QWidget> shown_;
    FocusedButton* next_ = nullptr;
    FocusedButton* previous_ = nullptr;
    QLabel* page_label_ = nullptr;
    QTimer search_timer_;
    size_t page_ = 0;
    size_t page_count_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t rendered_ = 0;
    bool games_loaded_ = false;
};

}  // namespace corvale
