#pragma once
// The Codex reader: one wiki, a sidebar of pages at the left and the current page drawn into one
// read-only rich-text view at the right. It also grows the wiki: unwritten pages are written in
// the background when shown, and the user can ask for revisions, split pages and add sections.
// Every change is saved whole and reported through the change callback.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app/config.h"

class QTextBrowser;
class QTextCursor;
class QPushButton;
class QLabel;
class QHBoxLayout;
class QScrollArea;
class QDialog;

namespace corvale {
struct ApiContext;
}

namespace corvale::codex {

// A narration in progress; stop() ends it early (its finished callback still follows).
class SpeechSession {
  public:
    virtual ~SpeechSession() = default;
    virtual void stop() = 0;
};

// The speech output the reader narrates through. The callbacks run on the speech thread.
class SpeechOutput {
  public:
    using ItemStarted = std::function<void(int index)>;
    using Finished = std::function<void(bool stopped, std::optional<std::string> error)>;
    virtual ~SpeechOutput() = default;
    virtual std::shared_ptr<SpeechSession> speak_sequence_async(std::vector<std::string> texts,
                                                                std::string mode,
                                                                ItemStarted item_started,
                                                                Finished finished) = 0;
};

// What the reader needs from the rest of the program.
struct ReaderContext {
    std::filesystem::path codex_dir;  // empty: config().CODEX_DIR
    ApiContext* api = nullptr;        // null: default_api_context()
    SpeechOutput* speech = nullptr;   // null: narration is unavailable (buttons disabled)
    // Opens an http(s) reference in the browser; empty: the desktop's default browser.
    std::function<void(const QUrl&)> open_url;
};

struct ReaderOptions {
    std::function<void(const json&)> on_change;
    std::string accent;        // empty: the theme accent
    std::string initial_slug;  // empty: the first page
    bool embedded = false;
    std::function<void()> on_close;  // embedded only: the back action
    ReaderContext context;
};

struct ReaderSkin {
    QString name, bg, card_bg, border, text_main, text_dim, link, link_missing;
};
const ReaderSkin& reader_skin(const QString& name);  // "ink" or "paper"

// The narration text of one page, trimmed ("" when there is nothing to read).
std::string narration_text(const json& wiki, const json& page);

// The rich-text anchors of clickable spans use this scheme; they are never opened as URLs.
inline constexpr const char* READER_SCHEME = "corvale-reader";

class ReaderWindow final : public QWidget {
    Q_OBJECT

  public:
    // Window mode: a top-level window. Embedded: a frame that fills `parent`.
    ReaderWindow(QWidget* parent, json wiki, ReaderOptions options);
    ~ReaderWindow() override;

    // Renders `page` (looked up by its slug in the wiki) and makes it current.
    void show_page(const std::string& slug);

    const json& wiki() const { return wiki_; }
    // The current page in the wiki, or null.
    const json* current_page() const;
    const QString& skin_name() const { return skin_.name; }
    bool navigation_collapsed() const { return nav_collapsed_; }
    QTextBrowser* view() const { return view_; }
    QWidget* sidebar() const { return sidebar_; }
    const std::set<std::string>& pages_being_revised() const { return revising_; }

    void toggle_skin();
    void toggle_navigation();
    // Starts the revision of the current page (the dialog's confirmed action).
    void start_revision(const std::string& slug, const std::string& instruction);

  private:
    struct Tag;
    struct Writer;
    class PageEntry;
    friend class PageEntry;

    json* page_by_slug(const std::string& slug);
    void render(json& page);
    void render_section_heading(Writer& w, const json& section, size_t index);
    void render_paragraph(Writer& w, const std::string& text, bool has_refs);
    void render_rule(Writer& w);
    void render_infobox(Writer& w, const json& facts);
    void render_split_banner(Writer& w, const std::string& slug);
    void render_references(Writer& w, const json& refs);
    QString add_action(std::function<void()> action);
    void follow(const QUrl& url);
    void append_warning(const std::string& slug, const std::string& error);

    void apply_skin();
    void configure_tags();
    void rebuild_sidebar();
    QWidget* build_narration_card(QWidget* parent);
    void toggle_group(const std::string& category_id);
    void press_entry(const std::string& slug, QPoint global);
    void release_entry(const std::string& slug, QPoint global);
    void changed();  // save, then the change callback

    void follow_link(const std::string& title);
    void start_write(const json& page);
    void open_category_dialog();
    void open_revision_dialog(const std::string& slug);
    void open_split_dialog(const std::string& slug);
    void dismiss_banner(const std::string& slug);
    void open_section_editor(std::optional<size_t> index);
    void open_removal(size_t index);
    QDialog* make_dialog(const QString& title, int width, int height);

    void narrate(bool all);
    void stop_narration();
    void poll_narration();
    std::vector<std::string> other_titles(const std::string& slug) const;

    json wiki_;
    json saved_;  // the wiki as this reader last saved it (or was given it)
    ReaderOptions options_;
    std::string accent_;
    std::string current_slug_;
    bool has_current_ = false;
    ReaderSkin skin_;
    std::set<std::string> dismissed_banners_;
    std::set<std::string> revising_;
    std::map<std::string, bool> collapsed_;  // "" is Uncategorized
    bool nav_collapsed_ = false;
    std::optional<std::pair<std::string, QPoint>> drag_;
    std::vector<std::pair<QPointer<QWidget>, std::string>> drop_targets_;
    std::map<std::string, std::unique_ptr<Tag>> tags_;
    std::vector<std::function<void()>> actions_;

    QHBoxLayout* row_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QPushButton* nav_toggle_ = nullptr;
    QTextBrowser* view_ = nullptr;

    // Narration: events from the speech thread wait in the queue for the UI poll.
    struct NarrationEvent {
        bool started = false;
        unsigned long token = 0;
        std::string slug;
        bool stopped = false;
        std::optional<std::string> error;
    };
    std::shared_ptr<SpeechSession> speech_session_;
    std::string narration_mode_;
    std::string narration_title_;
    unsigned long narration_token_ = 0;
    bool polling_ = false;
    QString narration_message_;
    struct EventQueue {
        std::mutex lock;
        std::vector<NarrationEvent> events;
    };
    std::shared_ptr<EventQueue> events_ = std::make_shared<EventQueue>();
};

// Creates a reader (see ReaderWindow); window mode shows it and deletes it when closed.
ReaderWindow* open_reader(QWidget* parent, json wiki, ReaderOptions options = {});

}  // namespace corvale::codex
