#pragma once
// One message of a chat thread: a rounded card (speaker, mode label, text) and, for a finished
// answer, a footer with Copy and the bookmark star and a collapsible sources block.

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "core/app/config.h"
#include "ui/conversation/ui_clock.h"
#include "ui/conversation/wrapped_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvale {

class BubbleCard;

// Sizes are logical: fonts and spacing are multiplied by the UI scale when applied. The wrap is
// taken as it is, since callers derive it from the real width of their window.
struct BubbleStyle {
    QString accent;
    int wrap = 460;
    int font_size = 13;
};

class ChatBubble : public QWidget {
    Q_OBJECT

  public:
    enum class Side { User, Answer };
    enum class State { User, Thinking, Streaming, Finished, Failed, Stopped };

    using BookmarkCallback = std::function<bool(const std::string&, const std::string&)>;
    using OpenUrlCallback = std::function<void(const std::string&)>;

    ChatBubble(QWidget* parent, Side side, const BubbleStyle& style, std::string text,
               std::string question = {}, std::string mode = {});

    // The streaming text so far (without caret). Cheap: one label's text, no new widgets.
    void show_streaming(const std::string& full_text);
    void show_finished(const std::string& full_text, const json& sources,
                       const BookmarkCallback& on_bookmark, const OpenUrlCallback& on_open_url);
    void show_failed(const std::string& error_text);
    void show_stopped();

    void set_accent(const QString& accent);
    void set_wrap(int wrap);
    void set_font_size(int size);
    // The clock of the Copy reset and the star's hide check (Qt's timers until set).
    void set_clock(UiClock& clock) { clock_ = &clock; }

    Side side() const { return side_; }
    State state() const { return state_; }
    const std::string& text() const { return text_; }
    const std::string& question() const { return question_; }
    const std::string& mode() const { return mode_; }
    bool is_error() const { return state_ == State::Failed; }
    bool is_placeholder() const { return state_ == State::Thinking; }

    // For tests and for the thread: the visible pieces.
    WrappedText* text_label() const { return text_label_; }
    QLabel* mode_label() const { return mode_label_; }
    QLabel* speaker_label() const { return speaker_label_; }
    BubbleCard* card() const { return card_; }
    QPushButton* copy_button() const { return copy_button_; }
    QPushButton* star_button() const { return star_button_; }
    QPushButton* sources_toggle() const { return sources_toggle_; }
    QWidget* sources_list() const { return sources_list_; }

    // The pointer test of the star's delayed hide; tests replace it.
    std::function<bool(const QWidget*)> pointer_over;

  protected:
    bool event(QEvent* event) override;

  private:
    QFont body_font(bool italic) const;
    void apply_text_style(bool italic, const QString& color);
    void build_footer(const BookmarkCallback& on_bookmark);
    void build_sources(const json& sources, const OpenUrlCallback& on_open_url);
    void remove_footer_and_sources();
    void on_copy();
    void on_star(const BookmarkCallback& on_bookmark);
    void check_star_hide();

    Side side_;
    State state_;
    BubbleStyle style_;
    std::string text_;
    std::string question_;
    std::string mode_;
    bool italic_ = false;
    // While streaming: the label's text up to the caret starts with `streamed_`, the display
    // form of the first `streamed_bytes_` bytes of text_ (whole characters), so an update
    // converts only what arrived. Past MAX_SHOWN_TEXT nothing more is converted or shown.
    QString streamed_;
    size_t streamed_bytes_ = 0;
    bool stream_cut_ = false;  // streamed_ reached MAX_SHOWN_TEXT and the note is shown

    QVBoxLayout* layout_ = nullptr;
    BubbleCard* card_ = nullptr;
    QLabel* speaker_label_ = nullptr;
    QLabel* mode_label_ = nullptr;
    WrappedText* text_label_ = nullptr;
    QPointer<QWidget> footer_;
    QPointer<QPushButton> copy_button_;
    QPointer<QPushButton> star_button_;
    QPointer<QWidget> sources_block_;
    QPointer<QPushButton> sources_toggle_;
    QPointer<QWidget> sources_list_;
    UiClock* clock_ = &real_ui_clock();
    // Bumped by every enter and leave, so a hide check scheduled before it does nothing.
    unsigned star_check_generation_ = 0;
    bool copy_reset_pending_ = false;
};

// Text for a label: invalid UTF-8 shown as U+FFFD, control characters other than line breaks
// and tabs left out.
QString display_text(const std::string& text);

// The most of one message a bubble shows, in UTF-16 units. Laying out and keeping the glyphs of
// megabytes of text froze the panel for seconds and took a gigabyte; a longer message is shown
// up to here, then SHOWN_TEXT_CUT_NOTE. Copy and bookmarks keep the whole text.
inline constexpr qsizetype MAX_SHOWN_TEXT = 100000;
inline constexpr const char* SHOWN_TEXT_CUT_NOTE =
    "\u2026\n\n[The rest of this answer is too long to show here.]";

// display_text of the first MAX_SHOWN_TEXT units of `text`, with the note when more was left out.
// Only the start of a long text is converted.
QString shown_text(const std::string& text);

// A source row's text: the title (cut to 57 characters and "..." when longer than 60), then two
// spaces and the age in parentheses when there is one.
QString source_row_text(const std::string& title, const std::string& age);

}  // namespace corvale
